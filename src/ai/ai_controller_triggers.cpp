// The AI runner and the trigger volumes: pools, slide ramps, ropes, climbing bars, hand-holds and
// poles, with the tween moves that place the runner on and off them.
#include "ai/ai_controller.h"
#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/tween/tween.h"
#include "runner/track_markers.h"
#include "runner/track_vocabulary.h"

namespace lapdash {

namespace {

// The side offset from a bar's x of a hanging AI runner, units.
constexpr float kBarSideOffset = 1.5f;
// The lift off the ground when a bar is caught from it, units per second.
constexpr float kBarLift = 10.0f;
// Seconds of the ride down a pole.
constexpr float kPoleRideSeconds = 0.8f;
// Seconds of the tween back to the start depth after a rope.
constexpr float kRopeExitSeconds = 0.03f;

}  // namespace

void AIController::OnTriggerEnter(Collider& other) {
  if (ignored_) return;
  SceneObject& piece = other.GetObject();
  Transform* volume = &piece.GetTransform();
  if (TagIs(piece, kTagPool)) insideOfPool = true;
  if (TagIs(piece, kTagKaydirak)) lastCollider = volume;
  if (TagIs(piece, kTagRope) && volume != lastCollider) CatchRope(piece);
  if (TagIs(piece, kTagTirmanmaCubugu) && volume != lastCollider) CatchBar(piece);
  if (TagIs(piece, kTagHold)) {
    // Hand-holds: travelling at the run speed without gravity.
    moveVector.y = 0.0f;
    holdingToLadder = true;
    lastMove.y = 0.0f;
    verticalVelocity = 0.0f;
    SetPlaybackSpeed(2.0f);
    extraJump = false;
    SetState(AnimationState::Hold);
    lastCollider = volume;
  }
  if (TagIs(piece, kTagDirek) && volume != lastCollider) TakePole(piece);
}

void AIController::CatchRope(SceneObject& rope) {
  if (!RopeHasEnds(rope)) {
    ReportMalformedPiece(rope, "is a rope whose parent lacks a \"Right\" or \"Left\" child");
    return;
  }
  stopMoveWithController = true;
  holdingToRope = true;
  // The pitch takes the rope's tilt (its parent's roll); the runner keeps its depth.
  Transform& transform = GetTransform();
  const Vector3 own = transform.EulerAngles();
  transform.SetEulerAngles({rope.GetTransform().Parent()->EulerAngles().z, own.y, own.z});
  SetState(AnimationState::Hold);
  stopMoveWithController = false;
}

void AIController::CatchBar(SceneObject& bar) {
  const auto* settings = bar.GetComponent<TirmanmaCubugu>();
  if (!settings) {
    ReportMalformedPiece(bar, "is a climbing bar without a TirmanmaCubugu");
    return;
  }
  if (Grounded()) {
    // Off the ground first, so that the runner hangs in the air.
    moveVector.y = kBarLift;
    verticalVelocity = kBarLift;
    MoveBy(Vector3{moveVector.x, kBarLift, moveVector.z} * DeltaTime());
  }
  stopMoveWithController = true;
  PlaceBesideBar(GetObject(), bar.GetTransform(), settings->playerLooks == LookVectors::left,
                 kBarSideOffset, [self = Ref<AIController>(this)] {
                   if (self) self->stopMoveWithController = false;
                 });
  holdingToClamp = true;
  SetState(AnimationState::Clamp);
  SetRunnerYaw(GetTransform(), YawOf(settings->playerLooks));
  moveToUpWards = settings->moveUp;
}

void AIController::TakePole(SceneObject& pole) {
  const PoleRide ride = FindPoleRide(pole, malformed_, "AIController");
  if (!ride.bottom) return;
  SetRunnerYaw(GetTransform(), YawOf(ride.settings->playerDirection));
  stopMoveWithController = true;
  // The whole model is carried out of sight, every part that was drawn.
  hiddenModel_.Hide(GetTransform());
  RideDownPole(GetObject(), *ride.bottom, kPoleRideSeconds, [self = Ref<AIController>(this)] {
    if (self) self->ReleasePole();
  });
  lastCollider = &pole.GetTransform();
}

void AIController::ReleasePole() {
  hiddenModel_.Show(GetTransform());
  lastMove = Vector3();
  stopMoveWithController = false;
  SetState(AnimationState::Jumping);
  verticalVelocity = -2.0f;
  const Vector3 f = Facing();
  moveVector = {2.0f * f.x, -2.0f, 2.0f * f.z};
  // A displacement, whatever the frame time.
  MoveBy(moveVector);
}

void AIController::OnTriggerExit(Collider& other) {
  if (ignored_) return;
  SceneObject& piece = other.GetObject();
  Transform* volume = &piece.GetTransform();
  if (TagIs(piece, kTagPool)) {
    insideOfPool = false;
  } else if (TagIs(piece, kTagKaydirak)) {
    SetState(AnimationState::Running);
  } else if (TagIs(piece, kTagRope) && volume != lastCollider && RopeHasEnds(piece)) {
    LeaveRope(piece);
  } else if (TagIs(piece, kTagTirmanmaCubugu) && piece.GetComponent<TirmanmaCubugu>()) {
    LeaveBar(piece);
  } else if (TagIs(piece, kTagHold)) {
    SetPlaybackSpeed(1.0f);
    SetState(AnimationState::Jumping);
    holdingToLadder = false;
  } else if (!piece.GetComponent("AIController") && !piece.GetComponent("PlayerController")) {
    // Passing through another runner keeps the last piece.
    lastCollider = nullptr;
  }
}

void AIController::LeaveRope(SceneObject& rope) {
  Tweens& tweens = Tweens::Of(GetEngine());
  tweens.Kill(GetObject());
  // A pole ride cut short this way still shows the model again.
  hiddenModel_.Show(GetTransform());
  stopMoveWithController = true;
  const Vector3 own = GetTransform().Position();
  tweens.Move(GetObject(), {own.x, own.y, startPosition.z}, kRopeExitSeconds)
      .OnComplete([self = Ref<AIController>(this)] {
        if (self) self->stopMoveWithController = false;
      });
  holdingToRope = false;
  verticalVelocity = -1.0f;
  SetState(AnimationState::Jumping);
  const Vector3 euler = GetTransform().EulerAngles();
  GetTransform().SetEulerAngles({0.0f, euler.y, euler.z});
  lastCollider = &rope.GetTransform();
}

void AIController::LeaveBar(SceneObject& bar) {
  holdingToClamp = false;
  // Off the bar forward and up; the vertical speed goes on from the climb under gravity.
  moveVector = {10.0f * Facing().x, 2.0f * jumpFroce, moveVector.z};
  lastMove = moveVector;
  MoveBy(moveVector * DeltaTime());
  lastCollider = &bar.GetTransform();
  SetState(AnimationState::Falling);
}

}  // namespace lapdash
