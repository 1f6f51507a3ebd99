/*
 * Turns trigger contacts into a pose change on the runner that touched the volume. Enter and exit
 * share Reanimate, which writes the model's yaw and the wanted animation state straight into the
 * runner's parts.
 */
#include "runner/roller.h"

#include "platform/core/scene_object.h"
#include "platform/log/log.h"
#include "platform/physics/collider.h"
#include "platform/reflect/kind_builder.h"
#include "runner/character_animations.h"
#include "runner/player_controller.h"

namespace lapdash {
void Roller::Reanimate(PlayerController& player, float yaw, AnimationState state) {
  // Each part is handled on its own, so a runner without a model still changes state, and one
  // without states still turns.
  if (player.playerDummy) player.playerDummy->GetTransform().SetEulerAngles({0.0f, yaw, 0.0f});
  if (player.charAnimScript) player.charAnimScript->currentState = state;
  // A runner set up without its model or its animation states: one line, then silence.
  if ((!player.playerDummy || !player.charAnimScript) && !reportedMissing_) {
    // The flag belongs to the roller, not the runner: after one line, other incomplete runners are
    // silent here too.
    reportedMissing_ = true;
    LogErrorFormat("Roller '{0}': the runner '{1}' has no {2}", GetObject().name,
                   player.GetObject().name, !player.playerDummy ? "playerDummy" : "charAnimScript");
  }
}

void Roller::OnTriggerEnter(Collider& other) {
  startRolling = true;
  if (auto* player = other.GetObject().GetComponent<PlayerController>()) {
    Reanimate(*player, 180.0f, AnimationState::Roll);
  }
}

void Roller::OnTriggerExit(Collider& other) {
  startRolling = false;
  if (auto* player = other.GetObject().GetComponent<PlayerController>()) {
    Reanimate(*player, 90.0f, AnimationState::Running);
  }
}

void RegisterRollerKind() {
  RegisterKind<Roller>("Roller").Field("startRolling", &Roller::startRolling);
}

}  // namespace lapdash
