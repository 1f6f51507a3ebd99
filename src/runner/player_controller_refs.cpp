/*
 * Holds a list of runners it does not own and, when an object is destroyed, walks that list and
 * nulls the remembered pointers that lead to the object, its transform or one of its components.
 * Add keeps each runner in the list at most once. A runner has to be removed before it is freed,
 * since the hook dereferences every entry.
 */
#include "runner/player_controller_refs.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/physics/character_mover.h"
#include "platform/render/particle_effect.h"
#include "runner/character_animations.h"
#include "runner/player_controller.h"
#include "runner/roller.h"

namespace lapdash {

namespace {

// Clears ref when it is one of object's components (compared by address only: the component
// may already be gone).
template <typename T>
void ForgetIfOn(T*& ref, const SceneObject& object) {
  if (!ref) return;
  for (const auto& component : object.Components()) {
    if (static_cast<const Component*>(ref) == component.get()) {
      ref = nullptr;
      return;
    }
  }
}

}  // namespace

PlayerControllerRefs& PlayerControllerRefs::Of(Engine& engine) {
  return engine.GetOrAddSystem<PlayerControllerRefs>();
}

void PlayerControllerRefs::Add(PlayerController& player) {
  if (std::find(players_.begin(), players_.end(), &player) == players_.end()) {
    players_.push_back(&player);
  }
}

void PlayerControllerRefs::Remove(const PlayerController& player) {
  players_.erase(std::remove(players_.begin(), players_.end(), &player), players_.end());
}

void PlayerControllerRefs::OnObjectDestroyed(SceneObject& object) {
  for (PlayerController* player : players_) {
    if (player->lastCollider == &object) player->lastCollider = nullptr;
    // lastRay remembers a ramp's Transform rather than its SceneObject, so it is matched against
    // the object's transform.
    if (player->lastRay == &object.GetTransform()) player->lastRay = nullptr;
    if (player->playerDummy == &object) player->playerDummy = nullptr;
    ForgetIfOn(player->controller, object);
    ForgetIfOn(player->runEffect, object);
    ForgetIfOn(player->gmScript, object);
    ForgetIfOn(player->charAnimScript, object);
    ForgetIfOn(player->rollerScript, object);
    // The runner clears its remaining references itself.
    player->ForgetPartsOf(object);
  }
}

}  // namespace lapdash
