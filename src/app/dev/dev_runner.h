// DevRunner: a runner that runs by itself on a character mover, for headless physics runs
// (development sample component).
#pragma once

#include "platform/core/component.h"

namespace lapdash {

class CharacterMover;

// Runs along its facing direction under gravity, jumps on a tap while grounded, and turns round
// when its mover touches a wall face on its way. Counts what it met so traces show it.
class DevRunner : public Component {
 public:
  float speed = 17.0f;            // running speed along the facing direction, units per second
  float gravity = 25.0f;          // downward acceleration in the air, units per second squared
  float jumpForce = 10.0f;        // upward speed of a jump, units per second
  float verticalVelocity = 0.0f;  // current vertical speed, units per second
  bool grounded = false;          // the mover's grounded flag after this frame's move
  int groundedFrames = 0;         // frames that ended grounded
  int jumps = 0;                  // jumps made
  int turns = 0;                  // wall turns made
  int triggerEnters = 0;          // trigger volumes entered
  int triggerExits = 0;           // trigger volumes left

  // Finds the mover on the same object.
  void Start() override;
  // Reads the tap, applies gravity and moves.
  void Update() override;
  // Turns round at a wall whose face points against the run.
  void OnMoverContact(const MoverContact& contact) override;
  // Counts volumes entered.
  void OnTriggerEnter(Collider& other) override;
  // Counts volumes left.
  void OnTriggerExit(Collider& other) override;

 private:
  CharacterMover* mover_ = nullptr;
  bool turnedThisMove_ = false;
};

// Registers DevRunner with its fields.
void RegisterDevRunnerKind();

}  // namespace lapdash
