// The animation phase: advances every enabled Animator once per frame and keeps the controller
// files they play, each read once.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/engine_system.h"

namespace lapdash {

class Animator;
class Engine;
class SceneObject;
struct AnimController;

// One engine's Animators and controller files.
class AnimatorSystem : public EngineSystem {
 public:
  // The system of engine (made by Engine::GetOrAddSystem).
  explicit AnimatorSystem(Engine& engine);
  // The animation system of an engine, created on first use.
  static AnimatorSystem& Of(Engine& engine);

  // Sets the folder controller paths are under (empty: Resources::Root()) and forgets the files
  // read so far.
  void SetAssetsDir(std::string assetsDir);
  // The controller at path (under the assets folder), read on first use and shared; null after
  // one error line (naming the file) when it cannot be read, for every later ask too.
  std::shared_ptr<const AnimController> Controller(std::string_view path);

  // Advances every enabled Animator of an active object by the frame's game time.
  void OnAnimate() override;

  // Used by Animator: joins and leaves the per-frame list.
  void Add(Animator& animator);
  // Used by Animator: leaves the per-frame list.
  void Remove(Animator& animator);
  // The number of Animators advanced each frame.
  int Count() const { return static_cast<int>(animators_.size()) - holes_; }

 private:
  Engine& engine_;
  std::string assetsDir_;
  std::unordered_map<std::string, std::shared_ptr<const AnimController>> controllers_;
  std::vector<Animator*> animators_;  // null slots are Animators that left during a pass
  int holes_ = 0;
  bool iterating_ = false;
};

}  // namespace lapdash
