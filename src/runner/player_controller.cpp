// The player's run loop: taps, automatic running, jumps, gravity, the move, the running trigger
// and the fall detector.
#include "runner/player_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/anim/animator.h"
#include "platform/audio/sound_cues.h"
#include "platform/audio/sound_system.h"
#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/physics/character_mover.h"
#include "platform/physics/physics_world.h"
#include "platform/reflect/kind_builder.h"
#include "platform/render/particle_effect.h"
#include "platform/render/renderer.h"
#include "platform/tween/tween.h"
#include "runner/animation_state.h"
#include "runner/character_animations.h"
#include "runner/roller.h"
#include "runner/track_vocabulary.h"

namespace lapdash {

namespace {

// The base running speed, units per second.
constexpr float kStartSpeed = 17.0f;
// Sliding runs this many times the base speed.
constexpr float kSlideSpeedFactor = 1.5f;
// In a pool the running speed is divided by this.
constexpr float kPoolSpeedDivisor = 2.4f;
// Seconds between the fall detector's samples.
constexpr float kFallCheckDelay = 0.05f;
// Seconds the fall detector rests after finding a slide below or a fall playing.
constexpr float kFallFaultSeconds = 1.0f;
// A drop of more than this between two samples may be a fall, units.
constexpr float kFallDrop = 0.3f;
// Ground this close below stops a fall, units.
constexpr float kFallGroundRay = 2.0f;
// A slide this close below stops a fall, units.
constexpr float kFallSlideRay = 8.0f;

// Vectors shorter than this count as zero.
constexpr float kZeroLength = 1e-5f;

// The first component of a registered kind on an active object, found by the kind's name (the
// race kinds live in another folder and may not be built in).
Component* FindComponentByKind(const Engine& engine, std::string_view kind) {
  for (const auto& object : engine.Objects()) {
    if (!object->ActiveInHierarchy() || object->IsBeingDestroyed()) continue;
    if (Component* found = object->GetComponent(kind)) return found;
  }
  return nullptr;
}

}  // namespace

void PlayerController::Start() {
  // The tween registry is made now rather than at the first bar or rope, so that no race frame
  // allocates it.
  Tweens::Of(GetEngine());
  startSpeed = kStartSpeed;
  speed = kStartSpeed;
  StartxAxis = GetTransform().Position().z;
  controller = GetObject().GetComponent<CharacterMover>();
  if (!controller) {
    LogErrorFormat("PlayerController on '{0}': no CharacterMover on the same object",
                   GetObject().name);
  }
  if (!newAnimator) {
    LogErrorFormat("PlayerController on '{0}': newAnimator is not set; no animation plays",
                   GetObject().name);
  }
  gmScript = FindComponentByKind(GetEngine(), "GameManager");
  rollerScript = GetEngine().FindComponent<Roller>();
}

void PlayerController::Update() {
  // Read once: nothing is freed before the end of the frame.
  const CharacterMover* mover = controller.Get();
  if (!mover) return;
  const float dt = DeltaTime();
  const bool tap = Tap();

  // The frame starts from the mover's grounded flag, the heading as the move and the running
  // speed (faster on a slide).
  // A landing after a real flight (not a step off a kerb or the first frame of a race).
  if (mover->isGrounded && airSeconds_ >= kLandingAirSeconds) Cue(cue::kLand);
  airSeconds_ = mover->isGrounded ? 0.0f : airSeconds_ + dt;
  imInGround = mover->isGrounded;
  moveVector = Facing();
  speed = sliding ? kSlideSpeedFactor * startSpeed : startSpeed;

  // A tap in the air spends the extra jump: a plain jump after a wall bonus, a jump off a bar,
  // letting go of hand-holds or a rope, else a higher air jump.
  if (tap && !mover->isGrounded && extraJump) {
    extraJump = false;
    if (sliding) SetTrigger(kTriggerJumping);
    if (jumpableExtraJump) {
      jumpableExtraJump = false;
      verticalVelocity = jumpFroce;
      QueueJumpCue(cue::kDoubleJump);
    } else if (hanged) {
      // Jump off a climbing bar.
      hanged = false;
      QueueJumpCue(cue::kJump);
      const Vector3 f = Facing();
      moveVector = {10.0f * f.x, 2.0f * jumpFroce, f.z};
      lastMove = moveVector;
      MoveBy(moveVector * dt);
    } else if (holdingToLadder) {
      // Let go of the hand-holds.
      holdingToLadder = false;
      SetPlaybackSpeed(1.0f);
      SetTrigger(kTriggerFalling);
      const Vector3 f = Facing();
      moveVector = {2.0f * f.x, -1.0f, f.z};
      lastMove = moveVector;
      MoveBy(moveVector * dt);
    } else if (holdingToRope) {
      // Let go of the rope.
      holdingToRope = false;
      SetTrigger(kTriggerFalling);
      const Vector3 f = Facing();
      moveVector = {2.0f * f.x, -1.0f, f.z};
      lastMove = moveVector;
      MoveBy(moveVector * dt);
    } else if (!insideOfPool) {
      verticalVelocity = 1.1f * jumpFroce;
      SetTrigger(kTriggerJumping);
      QueueJumpCue(cue::kDoubleJump);
    }
    // In a pool the extra jump is spent without effect.
  }

  // A pointer tap (not Space) lets go of a climbing bar.
  if (GetEngine().GetInput().PointerTap() && hanged) {
    hanged = false;
    const Vector3 f = Facing();
    moveVector = {10.0f * f.x, 4.0f * jumpFroce, f.z};
    lastMove = moveVector;
    MoveBy(moveVector * dt);
    SetTrigger(kTriggerFalling);
  }

  if (mover->isGrounded) {
    // On the ground: the landing's "Running", the dust, the ground jump and a pending super
    // jump. No dust while a piece carries the runner (the pole ride hides it with the model).
    finishedClamp = false;
    finishingClamp = false;
    CheckRunning();
    lastCollider = nullptr;
    if (!stopMoveWithController) ShowRunEffect(true);
    if (tap) {
      if (sliding) SetTrigger(kTriggerJumping);
      if (!InState(kStateJumping)) {
        const auto slide = PhysicsWorld::Of(GetEngine())
                               .RayCast(GetTransform().Position(), -GetTransform().Up(), kInfinity,
                                        kSlideLayerMask);
        if (!slide) SetTrigger(kTriggerFalling);
      }
      extraJump = true;
      verticalVelocity = insideOfPool ? jumpFroce / 3.0f : jumpFroce;
      QueueJumpCue(cue::kJump);
    }
    if (superJumpEnable) {
      verticalVelocity = superJumpForce;
      superJumpEnable = false;
      Cue(cue::kPad);
    }
  } else {
    // In the air: no dust, gravity (none on hand-holds, the climb speed on a bar), the last
    // move's direction and a fall check 0.05 s ahead when none is pending.
    runningAnimPlayed = false;
    ShowRunEffect(false);
    if (!holdingToLadder) verticalVelocity -= gravity * dt;
    if (hanged) verticalVelocity = moveToUpwards ? 20.0f : -20.0f;
    superJumpEnable = false;
    moveVector = lastMove;
    if (!IsInvoking("CheckFalling") && !fallingCheckFault) Invoke("CheckFalling", kFallCheckDelay);
  }

  // The move, unless a piece is placing the runner.
  if (!stopMoveWithController) MoveCharacterWithConditions();
  // The frame's jump is heard once: a wall met in the move replaced it with the wall jump.
  if (!pendingJumpCue_.empty()) Cue(pendingJumpCue_);
  pendingJumpCue_ = {};
}

void PlayerController::MoveCharacterWithConditions() {
  moveVector.y = 0.0f;
  moveVector = moveVector.Magnitude() < kZeroLength ? Vector3() : moveVector.Normalized();
  moveVector *= insideOfPool ? speed / kPoolSpeedDivisor : speed;
  // On hand-holds the runner keeps its height.
  if (!holdingToLadder) moveVector.y = verticalVelocity;
  if (holdingToRope) {
    verticalVelocity = 0.0f;
    moveVector = 40.0f * Facing();
  }
  if (hanged) {
    moveVector.x = 0.0f;
    moveVector.z = 0.0f;
  }
  if (freezeX) moveVector.x = 0.0f;
  if (finishingClamp) {
    // Toward 0 by at most 10: 17 becomes 7, anything within 10 of 0 becomes 0.
    if (moveVector.x > 10.0f) {
      moveVector.x -= 10.0f;
    } else if (moveVector.x < -10.0f) {
      moveVector.x += 10.0f;
    } else {
      moveVector.x = 0.0f;
    }
  }
  // Mover contacts run inside this call and may replace moveVector.
  MoveBy(moveVector * DeltaTime());
  lastMove = moveVector;
  if (!zAxisFreezedByObject) {
    Vector3 position = GetTransform().Position();
    if (position.z != StartxAxis) {
      position.z = StartxAxis;
      GetTransform().SetPosition(position);
    }
  }
}

void PlayerController::CheckRunning() {
  if (!Grounded() || runningAnimPlayed) return;
  if (InState(kStateKosma) || InState(kStateJumping) || sliding || InState(kStateHoldRope)) return;
  SetTrigger(kTriggerRunning);
  runningAnimPlayed = true;
  lastCalledAnimationIsFalling = false;
}

void PlayerController::CheckFalling() {
  const Vector3 p = GetTransform().Position();
  if (delayedLastPosition.Magnitude() < kZeroLength) {
    delayedLastPosition = p;
    return;
  }
  if (Grounded() || holdingToRope || hanged || sliding) {
    delayedLastPosition = Vector3();
    return;
  }
  if (!(delayedLastPosition.y - p.y > kFallDrop)) {
    delayedLastPosition = p;
    return;
  }
  PhysicsWorld& world = PhysicsWorld::Of(GetEngine());
  if (world.RayCast(p, Vector3::Down(), kFallGroundRay, kDefaultRaycastLayers)) {
    delayedLastPosition = Vector3();
    return;
  }
  if (world.RayCast(p, Vector3::Down(), kFallSlideRay, kSlideLayerMask) ||
      InState(kStateYenifalling)) {
    delayedLastPosition = Vector3();
    fallingCheckFault = true;
    Invoke("ResetFallingFault", kFallFaultSeconds);
    return;
  }
  if (InState(kStateKosma) && !sliding && !hanged) {
    lastCalledAnimationIsFalling = true;
    SetTrigger(kTriggerFalling);
  }
  delayedLastPosition = GetTransform().Position();
}

void PlayerController::ResetFallingFault() {
  fallingCheckFault = false;
}

void PlayerController::SetRunningAnimation() {
  SetPlaybackSpeed(1.0f);
  speed = startSpeed;
}

void PlayerController::FreezeAnimationSpeed() {
  SetPlaybackSpeed(0.0f);
}

void PlayerController::CheckGround() {}

Routine PlayerController::WaitForRunningAnimationDone(std::string invokeString,
                                                      std::string trigger) {
  (void)invokeString;
  checkedAnimationIsRunning = true;
  for (;;) {
    // Without a controller there is no state to wait for.
    const Animator* animator = newAnimator.Get();
    if (!checkedAnimationIsRunning || !animator) co_return;
    if (animator->CurrentStateLength() - animator->CurrentNormalizedTime() <= 0.01f) {
      SetTrigger(trigger);
      co_return;
    }
    co_await WaitFrame{};
  }
}

bool PlayerController::Tap() const {
  return GetEngine().GetInput().Tap();
}

float PlayerController::DeltaTime() const {
  return GetEngine().GetTime().deltaTime;
}

Vector3 PlayerController::Facing() const {
  return GetTransform().Forward();
}

Animator* PlayerController::GetNewAnimator() const {
  return newAnimator.Get();
}

void PlayerController::SetTrigger(std::string_view trigger) {
  if (Animator* animator = newAnimator.Get()) animator->SetTrigger(trigger);
}

bool PlayerController::InState(std::string_view name) const {
  const Animator* animator = newAnimator.Get();
  return animator && animator->IsInState(name);
}

void PlayerController::SetPlaybackSpeed(float playbackSpeed) {
  if (Animator* animator = newAnimator.Get()) animator->SetSpeed(playbackSpeed);
}

void PlayerController::SetYaw(float yawDegrees) {
  SetRunnerYaw(GetTransform(), yawDegrees);
}

void PlayerController::MoveBy(Vector3 displacement) {
  MoveRunner(controller, displacement);
}

void PlayerController::Cue(std::string_view name) {
  SoundSystem::Of(GetEngine()).Play(name);
}

void PlayerController::QueueJumpCue(std::string_view name) {
  pendingJumpCue_ = name;
}

bool PlayerController::Grounded() const {
  return RunnerGrounded(controller);
}

void PlayerController::ShowRunEffect(bool shown) {
  ShowRunDust(runEffect, shown);
}

void PlayerController::ReportMalformedPiece(const SceneObject& piece, std::string_view what) {
  malformed_.Report("PlayerController", piece, what);
}

void RegisterPlayerControllerKind() {
  RegisterKind<PlayerController>("PlayerController")
      .Field("moveVector", &PlayerController::moveVector)
      .Field("lastMove", &PlayerController::lastMove)
      .Field("speed", &PlayerController::speed)
      .Field("jumpFroce", &PlayerController::jumpFroce)
      .Field("gravity", &PlayerController::gravity)
      .Field("verticalVelocity", &PlayerController::verticalVelocity)
      .Field("superJumpForce", &PlayerController::superJumpForce)
      .Field("extraJump", &PlayerController::extraJump)
      .Field("jumpableExtraJump", &PlayerController::jumpableExtraJump)
      .Field("controller", &PlayerController::controller)
      .Field("playerDummy", &PlayerController::playerDummy)
      .Field("runEffect", &PlayerController::runEffect)
      .Field("superJumpEnable", &PlayerController::superJumpEnable)
      .Field("gmScript", &PlayerController::gmScript)
      .Field("charAnimScript", &PlayerController::charAnimScript)
      .Field("rollerScript", &PlayerController::rollerScript)
      .Field("newAnimator", &PlayerController::newAnimator)
      .Field("lastPosition", &PlayerController::lastPosition)
      .Field("entryClamp", &PlayerController::entryClamp)
      .Field("insideOfPool", &PlayerController::insideOfPool)
      .Field("holdingToLadder", &PlayerController::holdingToLadder)
      .Field("hanged", &PlayerController::hanged)
      .Field("moveToUpwards", &PlayerController::moveToUpwards)
      .Field("holdingToRope", &PlayerController::holdingToRope)
      .Field("sliding", &PlayerController::sliding)
      .Field("startSpeed", &PlayerController::startSpeed)
      .Field("StartxAxis", &PlayerController::StartxAxis)
      .Field("stopMoveWithController", &PlayerController::stopMoveWithController)
      .Field("zAxisFreezedByObject", &PlayerController::zAxisFreezedByObject)
      .Field("freezeX", &PlayerController::freezeX)
      .Field("delayedLastPosition", &PlayerController::delayedLastPosition)
      .Field("runningAnimPlayed", &PlayerController::runningAnimPlayed)
      .Field("finishedClamp", &PlayerController::finishedClamp)
      .Field("finishingClamp", &PlayerController::finishingClamp)
      .Field("fallingCheckFault", &PlayerController::fallingCheckFault)
      .Field("checkedAnimationIsRunning", &PlayerController::checkedAnimationIsRunning)
      .Field("imInGround", &PlayerController::imInGround)
      .Field("lastCalledAnimationIsFalling", &PlayerController::lastCalledAnimationIsFalling)
      .Field("lastRay", &PlayerController::lastRay)
      .Field("lastCollider", &PlayerController::lastCollider)
      .Operation("SetRunningAnimation", &PlayerController::SetRunningAnimation)
      .Operation("FreezeAnimationSpeed", &PlayerController::FreezeAnimationSpeed)
      .Operation("CheckGround", &PlayerController::CheckGround)
      .Operation("DelayedSliding", &PlayerController::DelayedSliding)
      .Operation("RunClampAnimation", &PlayerController::RunClampAnimation)
      .Operation("ResetFallingFault", &PlayerController::ResetFallingFault)
      .Operation("CheckFalling", &PlayerController::CheckFalling);
}

}  // namespace lapdash
