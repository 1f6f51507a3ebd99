// Forgets, in every PlayerController of an engine, the pieces and parts that are about to be
// freed, so that no remembered piece (lastCollider, lastRay) or part (newAnimator, runEffect,
// ...) is left pointing at freed memory when a level removes objects while it runs.
#pragma once

#include <vector>

#include "platform/core/engine_system.h"

namespace lapdash {

class Engine;
class PlayerController;

// The engine's list of player's runners and the hook that clears their references.
class PlayerControllerRefs : public EngineSystem {
 public:
  // A list for engine (made by Engine::GetOrAddSystem).
  explicit PlayerControllerRefs(Engine& engine) { (void)engine; }
  // The list of an engine, created on first use.
  static PlayerControllerRefs& Of(Engine& engine);

  // Watches a runner's references (from its Awake).
  void Add(PlayerController& player);
  // Stops watching a runner (from its OnDestroy).
  void Remove(const PlayerController& player);
  // Clears every reference of a watched runner to object or to one of its components.
  void OnObjectDestroyed(SceneObject& object) override;

 private:
  std::vector<PlayerController*> players_;
};

}  // namespace lapdash
