// Value tweens of scene objects: move and scale over seconds, easing, loops, completion, kill.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/engine_system.h"
#include "platform/core/ref.h"
#include "platform/math/vector3.h"

namespace lapdash {

class SceneObject;
class Tweens;

// How a tween's progress maps to its value.
enum class Ease : std::uint8_t {
  Linear,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InSine,
  OutSine,
  InOutSine,
  OutBack,
  OutBounce,
  OutElastic,
};

// The easing a tween gets when none is set.
constexpr Ease kDefaultEase = Ease::OutQuad;

// What a loop does at the end of each pass.
enum class LoopType : std::uint8_t {
  Restart,  // jump back to the start value
  Yoyo,     // run back to the start value, then forward again
};

// Identifies one tween; 0 is no tween.
using TweenId = std::uint64_t;

// A handle to a tween just started, for setting it up; stale handles do nothing.
class TweenHandle {
 public:
  TweenHandle() = default;
  TweenHandle(Tweens* tweens, TweenId id) : tweens_(tweens), id_(id) {}
  // Sets the easing.
  TweenHandle& SetEase(Ease ease);
  // Sets the passes: a count (1 is one pass), or -1 for endless, with the loop type.
  TweenHandle& SetLoops(int loops, LoopType type = LoopType::Restart);
  // Sets the action that runs once, when the last pass completes (or on a completing kill).
  TweenHandle& OnComplete(std::function<void()> action);
  // Runs on real time (unaffected by the time scale) instead of game time.
  TweenHandle& SetRealTime(bool realTime = true);
  // The tween's id.
  TweenId Id() const { return id_; }

 private:
  Tweens* tweens_ = nullptr;
  TweenId id_ = 0;
};

// The engine's tween registry; advanced in the frame's tween phase.
class Tweens : public EngineSystem {
 public:
  // The registry of engine (made by Engine::GetOrAddSystem).
  explicit Tweens(Engine& engine);
  // The tween registry of an engine, created on first use.
  static Tweens& Of(Engine& engine);

  // Moves the object's world position to target over seconds.
  TweenHandle Move(SceneObject& object, Vector3 target, float seconds);
  // Scales the object's local scale to target over seconds.
  TweenHandle Scale(SceneObject& object, Vector3 target, float seconds);
  // Scales the object's local scale to a uniform target over seconds.
  TweenHandle Scale(SceneObject& object, float target, float seconds);

  // Ends one tween; complete jumps it to its end value and runs its completion action.
  // False when no such tween runs.
  bool Kill(TweenId id, bool complete = false);
  // Ends every tween of the object, as Kill; answers how many ended.
  int Kill(SceneObject& object, bool complete = false);
  // Whether the tween is still running (a tween of a freed object is not).
  bool IsActive(TweenId id) const;
  // How many tweens of the object are running.
  int CountOf(const SceneObject& object) const;
  // How many tweens are running.
  int Count() const;

  // Advances every tween by the frame's game time (or real time for real-time tweens); a tween
  // whose object is being destroyed or was freed ends silently.
  void OnTweens() override;

 private:
  friend class TweenHandle;

  // What a tween changes.
  enum class Property : std::uint8_t { Position, Scale };

  // One running tween.
  struct Tween {
    TweenId id = 0;
    Ref<SceneObject> object;  // reads empty once the object is freed
    Property property = Property::Position;
    Ease ease = kDefaultEase;
    LoopType loopType = LoopType::Restart;
    bool realTime = false;
    bool dead = false;      // ended; removed after the pass
    int loops = 1;          // passes in all, -1 endless
    int pass = 0;           // passes completed
    Vector3 from;           // the value at the start
    Vector3 to;             // the target
    float duration = 0.0f;  // seconds per pass
    double elapsed = 0.0;   // seconds into the current pass
    std::function<void()> onComplete;
  };

  TweenHandle Start(SceneObject& object, Property property, Vector3 from, Vector3 to,
                    float seconds);
  static bool Running(const Tween& tween);
  Tween* Find(TweenId id);
  const Tween* Find(TweenId id) const;
  static void Apply(Tween& tween, Vector3 value);
  static Vector3 ValueAt(const Tween& tween, float progress, bool backwards);
  void Finish(Tween& tween, bool runCompletion);
  void Compact();

  Engine& engine_;
  std::vector<Tween> tweens_;  // in start order
  TweenId nextId_ = 1;
  int dead_ = 0;  // dead entries not yet removed
  bool iterating_ = false;
};

}  // namespace lapdash
