// The player's runner and the trigger volumes: pools, hand-holds, climbing bars, ropes and
// poles, the position tweens that place the runner, and the delayed trigger routine.
#include "platform/anim/animator.h"
#include "platform/audio/sound_cues.h"
#include "platform/audio/sound_system.h"
#include "platform/core/engine.h"
#include "platform/physics/character_mover.h"
#include "platform/physics/collider.h"
#include "platform/render/renderer.h"
#include "runner/animation_state.h"
#include "runner/player_controller.h"
#include "runner/track_markers.h"
#include "runner/track_vocabulary.h"

namespace lapdash {

namespace {

// Seconds of the ride down a pole.
constexpr float kPoleRideSeconds = 0.5f;
// The side offset from a bar's x of the player's hanging runner, units.
constexpr float kBarSideOffset = 1.0f;

}  // namespace

void PlayerController::OnTriggerEnter(Collider& other) {
  SceneObject& piece = other.GetObject();
  if (TagIs(piece, kTagPool)) {
    SetPlaybackSpeed(0.5f);
    if (!insideOfPool) Cue(cue::kSplash);
    insideOfPool = true;
  }
  if (TagIs(piece, kTagHold)) {
    holdingToLadder = true;
    verticalVelocity = 0.0f;
    SetPlaybackSpeed(2.0f);
    extraJump = true;
    SetTrigger(kTriggerHold);
  }
  if (TagIs(piece, kTagTirmanmaCubugu) && &piece != lastCollider && !hanged) CatchBar(piece);
  if (TagIs(piece, kTagRope) && &piece != lastCollider) CatchRope(piece);
  if (TagIs(piece, kTagDirek) && &piece != lastCollider) TakePole(piece);
}

void PlayerController::CatchBar(SceneObject& bar) {
  const auto* settings = bar.GetComponent<TirmanmaCubugu>();
  if (!settings) {
    ReportMalformedPiece(bar, "is a climbing bar without a TirmanmaCubugu");
    return;
  }
  finishingClamp = false;
  finishedClamp = false;
  lastCollider = &bar;
  RunClampAnimation();
  if (Grounded()) {
    // Off the ground first, so that the runner hangs in the air.
    moveVector.y = 10.0f;
    verticalVelocity = 10.0f;
    MoveBy(moveVector * DeltaTime());
  }
  stopMoveWithController = true;
  PlaceBesideBar(GetObject(), bar.GetTransform(), settings->playerLooks == LookVectors::left,
                 kBarSideOffset, [self = Ref<PlayerController>(this)] {
                   if (self) self->stopMoveWithController = false;
                 });
  hanged = true;
  Cue(cue::kBar);
  SetYaw(YawOf(settings->playerLooks));
  verticalVelocity = 0.0f;
  moveToUpwards = settings->moveUp;
}

void PlayerController::CatchRope(SceneObject& rope) {
  if (!RopeHasEnds(rope)) {
    ReportMalformedPiece(rope, "is a rope whose parent lacks a \"Right\" or \"Left\" child");
    return;
  }
  holdingToRope = true;
  Cue(cue::kRope);
  freezeX = false;
  stopMoveWithController = true;
  zAxisFreezedByObject = true;
  Transform& transform = GetTransform();
  Vector3 position = transform.Position();
  position.z = rope.GetTransform().Position().z;
  transform.SetPosition(position);
  SetTrigger(kTriggerHold);
  // The pitch follows the rope's slope (its parent's roll).
  const float slope = rope.GetTransform().Parent()->EulerAngles().z;
  const Vector3 own = transform.EulerAngles();
  transform.SetEulerAngles({slope, own.y, own.z});
  stopMoveWithController = false;
  extraJump = true;
}

void PlayerController::TakePole(SceneObject& pole) {
  const PoleRide ride = FindPoleRide(pole, malformed_, "PlayerController");
  if (!ride.bottom) return;
  SetYaw(YawOf(ride.settings->playerDirection));
  stopMoveWithController = true;
  HideModel();
  RideDownPole(GetObject(), *ride.bottom, kPoleRideSeconds, [self = Ref<PlayerController>(this)] {
    if (self) self->ReleasePole();
  });
  lastCollider = &pole;
}

void PlayerController::ReleasePole() {
  ShowModel();
  lastMove = Vector3();
  stopMoveWithController = false;
  SetTrigger(kTriggerFalling);
  verticalVelocity = -2.0f;
  const Vector3 f = Facing();
  moveVector = {2.0f * f.x, -2.0f, 2.0f * f.z};
  // A displacement, whatever the frame time.
  MoveBy(moveVector);
}

void PlayerController::HideModel() {
  hiddenModel_.Hide(GetTransform());
  ShowRunEffect(false);  // the grounded frames of the ride show no dust either
}

void PlayerController::ShowModel() {
  hiddenModel_.Show(GetTransform());
}

void PlayerController::OnTriggerExit(Collider& other) {
  SceneObject& piece = other.GetObject();
  if (TagIs(piece, kTagPool)) {
    SetPlaybackSpeed(1.0f);
    insideOfPool = false;
  } else if (TagIs(piece, kTagHold)) {
    SetPlaybackSpeed(1.0f);
    SetTrigger(kTriggerJumping);
    holdingToLadder = false;
  } else if (TagIs(piece, kTagTirmanmaCubugu) && hanged) {
    // Letting go at the end of the bar: rising, travelling on along x, 10 slower until landing.
    lastCollider = &piece;
    hanged = false;
    SetPlaybackSpeed(1.0f);
    entryClamp = false;
    verticalVelocity = 10.0f;
    moveVector.y = 10.0f;
    lastMove.y = 10.0f;
    const float signX = Facing().x < 0.0f ? -0.001f : 0.001f;
    moveVector.x = signX;
    lastMove.x = signX;
    lastMove.z = moveVector.z;
    finishingClamp = true;
    MoveBy(moveVector * DeltaTime());
    SetTrigger(kTriggerFalling);
  } else if (TagIs(piece, kTagRope) && &piece != lastCollider) {
    // Riding off the end of the rope.
    zAxisFreezedByObject = false;
    holdingToRope = false;
    verticalVelocity = -1.0f;
    SetTrigger(kTriggerFalling);
    const Vector3 own = GetTransform().EulerAngles();
    GetTransform().SetEulerAngles({0.0f, own.y, own.z});
    lastCollider = &piece;
  } else if (!piece.GetComponent("AIController")) {
    lastCollider = nullptr;
  }
}

void PlayerController::RunClampAnimation() {
  entryClamp = false;
  SetTrigger(kTriggerHang);
  SetPlaybackSpeed(1.0f);
}

Routine PlayerController::DelayedAnimatorStateChanger(std::string targetState, float delayTime) {
  co_await WaitSeconds{delayTime};
  SetTrigger(targetState);
  co_await WaitFrame{};
}

}  // namespace lapdash
