// The AI runner's late step: a ray down for slide ramps and a 10-unit look-ahead for walls,
// obstacles, slide ramps and pools.
#include "ai/ai_controller.h"
#include "platform/core/engine.h"
#include "platform/physics/physics_world.h"
#include "runner/track_markers.h"
#include "runner/track_vocabulary.h"

namespace lapdash {

namespace {

// The look-ahead reaches this far along the heading, units.
constexpr float kLookAheadLength = 10.0f;
// Sliding runs this many times the start speed.
constexpr float kSlideSpeedFactor = 1.5f;
// Seconds to the second impulse after jumping at an obstacle ahead.
constexpr float kObstacleExtraJumpDelay = 0.1f;

// A ray's hit, or none when the object hit is being freed this frame.
std::optional<RaycastHit> Live(std::optional<RaycastHit> hit) {
  if (hit && HitIsBeingFreed(*hit)) hit.reset();
  return hit;
}

}  // namespace

void AIController::RayCasting() {
  SenseSlideBelow();
  LookAhead();
}

void AIController::SenseSlideBelow() {
  Transform& transform = GetTransform();
  const RampBelow ramp = FindRampBelow(transform, malformed_, "AIController");
  if (ramp.transform) {
    if (ramp.transform == lastRayForSlider) return;
    sliding = true;
    SetRunnerYaw(transform, YawOf(ramp.settings->playerLooking));
    speed = kSlideSpeedFactor * startSpeed;
    SetState(AnimationState::Slide);
    lastRayForSlider = ramp.transform;
  } else if (lastRayForSlider || sliding) {
    // The ramp is behind (or was freed under the runner): back to the run speed at once.
    sliding = false;
    CancelInvoke("FreezeAnimationSpeed");
    SetPlaybackSpeed(1.0f);
    lastRayForSlider = nullptr;
    speed = startSpeed;
  }
}

void AIController::LookAhead() {
  const auto ahead = Live(
      PhysicsWorld::Of(GetEngine())
          .RayCast(GetTransform().Position(), Facing(), kLookAheadLength, kDefaultRaycastLayers));
  if (!ahead) return;
  const SceneObject& piece = *ahead->object;
  Transform* seen = ahead->transform;

  // A wall to jump at from the ground: this impulse now, the same again next frame.
  if (TagIs(piece, kTagJump) && Grounded() && !cantJump && !holdingToClamp) {
    SetState(AnimationState::Jumping);
    extraJump = true;
    verticalVelocity = jumpFroce;
  }

  // An obstacle to jump over, at most every second late step while it stays in view.
  if (TagIs(piece, kTagJustJump)) {
    if (!cantJump && !holdingToClamp && seen != lastRay) {
      // In the air without a jump left: nothing more to do this step.
      if (!Grounded() && !extraJump) return;
      SetState(AnimationState::Jumping);
      verticalVelocity = jumpFroce;
      InvokeOnce("ExtraJumping", kObstacleExtraJumpDelay);
      lastRay = seen;
    } else {
      lastRay = nullptr;
    }
  }

  // A slide ramp ahead: a small hop onto it.
  if (TagIs(piece, kTagKaydirak) && !cantJump) {
    SetState(AnimationState::Jumping);
    verticalVelocity = 0.5f * jumpFroce;
  }

  // A pool ahead: one draw per pool, a jump in half the cases.
  if (TagIs(piece, kTagPool) && !insideOfPool && seen != lastCollider) {
    if (GetEngine().GetRandom().Range(1, 3) == 1) verticalVelocity = jumpFroce;
    lastCollider = seen;
  }
}

}  // namespace lapdash
