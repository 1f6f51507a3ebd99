// Roller: a trigger volume that makes the player's runner roll while it passes through.
#pragma once

#include "platform/core/component.h"
#include "runner/animation_state.h"

namespace lapdash {

class PlayerController;

// While the player's runner is inside, its model is turned round and plays the roll; on the way
// out the model's yaw becomes 90 and the runner runs again. Other colliders only set the flag.
class Roller : public Component {
 public:
  // True while a collider is inside (set on enter, cleared on exit).
  bool startRolling = false;

  // Starts the roll of a player's runner.
  void OnTriggerEnter(Collider& other) override;
  // Ends the roll of a player's runner.
  void OnTriggerExit(Collider& other) override;

 private:
  // Turns the model to yaw degrees and requests state.
  void Reanimate(PlayerController& player, float yaw, AnimationState state);

  bool reportedMissing_ = false;  // a runner without model or states was logged
};

// Registers Roller with its field.
void RegisterRollerKind();

}  // namespace lapdash
