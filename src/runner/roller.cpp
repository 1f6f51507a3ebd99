#include "runner/roller.h"

#include "platform/core/scene_object.h"
#include "platform/log/log.h"
#include "platform/physics/collider.h"
#include "platform/reflect/kind_builder.h"
#include "runner/character_animations.h"
#include "runner/player_controller.h"

namespace lapdash {
namespace {

// Turns the player's model to yaw degrees and requests state; a runner set up without its model
// or its animation states gets one error line per missing part and nothing else.
void Reanimate(const Roller& roller, PlayerController& player, float yaw, AnimationState state) {
  if (player.playerDummy) {
    player.playerDummy->GetTransform().SetEulerAngles({0.0f, yaw, 0.0f});
  } else {
    LogErrorFormat("Roller '{0}': the runner '{1}' has no playerDummy", roller.GetObject().name,
                   player.GetObject().name);
  }
  if (player.charAnimScript) {
    player.charAnimScript->currentState = state;
  } else {
    LogErrorFormat("Roller '{0}': the runner '{1}' has no charAnimScript", roller.GetObject().name,
                   player.GetObject().name);
  }
}

}  // namespace

void Roller::OnTriggerEnter(Collider& other) {
  startRolling = true;
  if (auto* player = other.GetObject().GetComponent<PlayerController>()) {
    Reanimate(*this, *player, 180.0f, AnimationState::Roll);
  }
}

void Roller::OnTriggerExit(Collider& other) {
  startRolling = false;
  if (auto* player = other.GetObject().GetComponent<PlayerController>()) {
    Reanimate(*this, *player, 90.0f, AnimationState::Running);
  }
}

void RegisterRollerKind() {
  RegisterKind<Roller>("Roller").Field("startRolling", &Roller::startRolling);
}

}  // namespace lapdash
