// The player's runner and the walls: wall contacts in the air with their turns and wall jumps,
// the late-step rays (slide ramps below, walls behind), super-jump pads and the slide routines.
#include <cmath>

#include "platform/anim/animator.h"
#include "platform/audio/sound_cues.h"
#include "platform/audio/sound_system.h"
#include "platform/core/engine.h"
#include "platform/physics/character_mover.h"
#include "platform/physics/mover_contact.h"
#include "platform/physics/physics_world.h"
#include "runner/animation_state.h"
#include "runner/player_controller.h"
#include "runner/track_markers.h"
#include "runner/track_vocabulary.h"

namespace lapdash {

namespace {

// The wall ray reaches this far behind the runner, units.
constexpr float kWallRayLength = 2.0f;
// Yaws read back within this many degrees of a heading count as that heading.
constexpr float kYawTolerance = 0.01f;

bool YawReads(float yaw, float heading) {
  return std::fabs(yaw - heading) <= kYawTolerance;
}

}  // namespace

bool PlayerController::CanChangeDirection(Vector3 targetPoint) const {
  const float x = GetTransform().Position().x;
  if (x < targetPoint.x) return lastPosition.x <= x;
  if (x == targetPoint.x) return true;
  return lastPosition.x >= x;
}

void PlayerController::ChangeDirectionBasedOnJump(Vector3 normalOfHit) {
  TurnAwayFromWall(GetTransform(), normalOfHit);
}

void PlayerController::Raycasting() {
  PhysicsWorld& world = PhysicsWorld::Of(GetEngine());
  Transform& transform = GetTransform();

  // The slide ray: a new ramp below starts a slide with the ramp's heading.
  const RampBelow ramp = FindRampBelow(transform, malformed_, "PlayerController");
  if (ramp.transform) {
    if (ramp.transform != lastRay) {
      sliding = true;
      Cue(cue::kSlide);
      SetYaw(YawOf(ramp.settings->playerLooking));
      SetTrigger(kTriggerSlide);
      lastRay = ramp.transform;
    }
  } else if (lastRay) {
    sliding = false;
    StartRoutine(WaitForSlidingAnimationDone());
    lastRay = nullptr;
  }

  // The wall ray behind: in the air, a wall just passed turns the runner round.
  const Vector3 back = -Facing();
  const auto wall = world.RayCast(transform.Position(), back, kWallRayLength, kWallLayerMask);
  if (!wall || Grounded()) return;
  if (const auto* rule = wall->object->GetComponent<JumpObjectProperty>();
      rule && !rule->PlayerCanChangeDirection(transform.Position(), false)) {
    return;
  }
  if (CanChangeDirection(wall->transform->Position())) ChangeDirectionBasedOnJump(wall->normal);
}

void PlayerController::OnMoverContact(const MoverContact& contact) {
  if (!contact.object) return;
  SceneObject& piece = *contact.object;
  if (Grounded()) {
    if (!TagContains(piece, kTagSuperForce)) return;
    const auto* pad = piece.GetComponent<SuperJumpObject>();
    if (!pad) {
      ReportMalformedPiece(piece, "is a super-jump pad without a SuperJumpObject");
      return;
    }
    superJumpEnable = true;
    superJumpForce = pad->mySuperForce;
    if (pad->freezeXPosition) {
      freezeX = true;
      SetYaw(pad->playerDirectionLeft ? -90.0f : 90.0f);
    }
    lastCollider = &piece;
    // The jump itself starts in the next grounded frame.
    return;
  }

  if (TagIs(piece, kTagJump)) {
    finishingClamp = false;
    if (const auto* rule = piece.GetComponent<JumpObjectProperty>();
        rule && !rule->PlayerCanChangeDirection(GetTransform().Position(), false)) {
      return;
    }
    // No turn when the runner already faces away from the wall.
    const float yaw = GetTransform().EulerAngles().y;
    const float away = 90.0f * contact.normal.Normalized().x;
    const bool facesAway =
        (YawReads(yaw, 270.0f) && away == -90.0f) || (YawReads(yaw, 90.0f) && away == 90.0f);
    if (!facesAway) ChangeDirectionBasedOnJump(contact.normal);
    WallJump(contact);
    lastCollider = &piece;
    return;
  }

  if (TagContains(piece, kTagSliding)) {
    ChangeDirectionBasedOnJump(contact.normal);
    if (const auto* wall = piece.GetComponent<SlidingJumpObject>(); wall && !wall->canJump) {
      extraJump = false;
      return;
    }
    WallJump(contact);
    lastCollider = &piece;
  }
}

void PlayerController::WallJump(const MoverContact& contact) {
  if (!Tap()) return;
  verticalVelocity = jumpFroce;
  // Inside the frame's move the tap's own air jump gives way to the wall jump.
  if (pendingJumpCue_.empty()) {
    Cue(cue::kWallJump);
  } else {
    pendingJumpCue_ = cue::kWallJump;
  }
  // Off the wall along its normal; the next move carries this into lastMove.
  moveVector = {contact.normal.x, contact.normal.y, 0.0f};
  SetTrigger(kTriggerJumping);
  extraJump = true;
  jumpableExtraJump = true;
}

void PlayerController::DelayedSliding() {
  SetTrigger(kTriggerSlide);
}

Routine PlayerController::WaitForSlidingAnimationDone() {
  checkedAnimationIsRunning = true;
  for (;;) {
    // Without a controller there is no state to wait for.
    if (!checkedAnimationIsRunning || !newAnimator) co_return;
    if (newAnimator &&
        newAnimator->CurrentStateLength() - newAnimator->CurrentNormalizedTime() <= 0.01f) {
      SetPlaybackSpeed(1.0f);
      speed = startSpeed;
      co_return;
    }
    co_await WaitFrame{};
  }
}

Routine PlayerController::CheckAnimationReachedHalfTime(std::string invokeString) {
  checkedAnimationIsRunning = true;
  for (;;) {
    // Without a controller there is no state to wait for.
    if (!checkedAnimationIsRunning || !newAnimator) co_return;
    if (InState(kStateSliding) &&
        newAnimator->CurrentStateLength() - newAnimator->CurrentNormalizedTime() <= 0.5f) {
      checkedAnimationIsRunning = false;
      Invoke(invokeString, 0.002f);
      co_return;
    }
    co_await WaitFrame{};
  }
}

void PlayerController::LateUpdate() {
  Raycasting();
  lastPosition = GetTransform().Position();
}

}  // namespace lapdash
