/*
 * Drives a character mover along its object's facing direction, with gravity and tap jumps worked
 * out by hand. Update sets the velocity and calls Move; the contact callback turns the object, and
 * a flag shared by the two limits that to one turn per move. The trigger callbacks only count.
 */
#include "app/dev/dev_runner.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/physics/character_mover.h"
#include "platform/reflect/kind_builder.h"

namespace lapdash {

void DevRunner::Start() {
  mover_ = GetObject().GetComponent<CharacterMover>();
  if (!mover_) LogErrorFormat("DevRunner on '{0}' needs a CharacterMover", GetObject().name);
}

void DevRunner::Update() {
  if (!mover_) return;
  const float dt = GetEngine().GetTime().deltaTime;
  // The flag still holds the result of the last move here, so a tap in the air does nothing.
  if (mover_->isGrounded && GetEngine().GetInput().Tap()) {
    verticalVelocity = jumpForce;
    ++jumps;
  } else if (!mover_->isGrounded) {
    verticalVelocity -= gravity * dt;
  }
  // On the ground the vertical speed keeps pressing the mover down, so it stays grounded.
  Vector3 velocity = GetTransform().Forward() * speed;
  velocity.y = verticalVelocity;
  // Cleared before Move, so that touching several faces in one move cannot turn the runner round
  // twice.
  turnedThisMove_ = false;
  mover_->Move(velocity * dt);
  grounded = mover_->isGrounded;
  if (grounded) {
    ++groundedFrames;
    // Makes the speed at most -1: 0 becomes -1, while -12 stays -12.
    verticalVelocity = std::min(verticalVelocity, -1.0f);
  }
}

void DevRunner::OnMoverContact(const MoverContact& contact) {
  // A wall face that points back along the run: turn round (yaw 90 <-> 270).
  const Vector3 forward = GetTransform().Forward();
  // Only upright faces count: a normal with any vertical part, such as a floor's, is passed over.
  if (turnedThisMove_ || contact.normal.y != 0.0f) return;
  // For unit vectors the product is -1 head on and 0 along the wall, so a face 60 degrees or more
  // off head on causes no turn.
  if (Vector3::Dot(contact.normal, forward) >= -0.5f) return;
  turnedThisMove_ = true;
  ++turns;
  const float yaw = GetTransform().EulerAngles().y;
  GetTransform().SetEulerAngles({0.0f, yaw < 180.0f ? 270.0f : 90.0f, 0.0f});
}

void DevRunner::OnTriggerEnter(Collider&) {
  ++triggerEnters;
}

void DevRunner::OnTriggerExit(Collider&) {
  ++triggerExits;
}

void RegisterDevRunnerKind() {
  RegisterKind<DevRunner>("DevRunner")
      .Field("speed", &DevRunner::speed)
      .Field("gravity", &DevRunner::gravity)
      .Field("jumpForce", &DevRunner::jumpForce)
      .Field("verticalVelocity", &DevRunner::verticalVelocity)
      .Field("grounded", &DevRunner::grounded)
      .Field("groundedFrames", &DevRunner::groundedFrames)
      .Field("jumps", &DevRunner::jumps)
      .Field("turns", &DevRunner::turns)
      .Field("triggerEnters", &DevRunner::triggerEnters)
      .Field("triggerExits", &DevRunner::triggerExits);
}

}  // namespace lapdash
