// The AI runner's run loop: the per-frame step, the fall detector, the stuck check, the jump
// impulses, the super jump and the operations the clips and delayed calls reach.
#include "ai/ai_controller.h"

#include "platform/anim/animator.h"
#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/physics/character_mover.h"
#include "platform/physics/physics_world.h"
#include "platform/reflect/kind_builder.h"
#include "platform/render/particle_effect.h"
#include "platform/tween/tween.h"
#include "runner/character_animations.h"
#include "runner/track_vocabulary.h"

namespace lapdash {

namespace {

// The climbing speed on a bar, up or down, units per second.
constexpr float kClimbSpeed = 19.0f;
// In a pool the run speed is divided by this.
constexpr float kPoolSpeedDivisor = 3.0f;
// The speed along the tilted forward direction while riding a rope, units per second.
constexpr float kRopeSpeed = 40.0f;
// Vectors this short or shorter count as zero.
constexpr float kZeroLength = 1e-5f;
// Seconds between the fall detector's samples.
constexpr float kFallCheckDelay = 0.05f;
// Seconds the fall detector rests after finding a slide below.
constexpr float kFallFaultSeconds = 1.0f;
// A drop of more than this between two samples may be a fall, units.
constexpr float kFallDrop = 0.3f;
// Ground this close below stops a fall, units.
constexpr float kFallGroundRay = 2.0f;
// Seconds between stuck checks.
constexpr float kStuckCheckDelay = 0.3f;
// Moving less than this in x and y between two stuck checks is being stuck, units.
constexpr float kStuckDistance = 0.1f;
// The second impulse after a clip's jump comes this many seconds later.
constexpr float kClipExtraJumpDelay = 0.5f;

}  // namespace

void AIController::Start() {
  // The tween registry is made now rather than at the first bar or rope, so that no race frame
  // allocates it.
  Tweens::Of(GetEngine());
  startPosition = GetTransform().Position();
  startSpeed = speed;
  controller = GetObject().GetComponent<CharacterMover>();
  charAnimScript = GetObject().GetComponent<CharacterAnimations>();
  const char* missing = !controller       ? "no CharacterMover on the same object"
                        : !charAnimScript ? "no CharacterAnimations on the same object"
                        : !runEffect      ? "runEffect is not set"
                                          : nullptr;
  if (missing) {
    LogErrorFormat("AIController on '{0}': {1}; the runner is ignored", GetObject().name, missing);
    ignored_ = true;
  }
}

void AIController::Update() {
  if (ignored_) return;
  // Read once: nothing is freed before the end of the frame.
  const CharacterMover* mover = controller.Get();
  if (!mover) return;
  const float dt = DeltaTime();

  moveVector = Facing();
  if (extraJump) {
    verticalVelocity = jumpFroce;
    SetState(AnimationState::Jumping);
    extraJump = false;
  }
  if (mover->isGrounded) {
    if (!sliding) SetState(AnimationState::Running);
    if (superJump) verticalVelocity = superJumpForce;
    ShowRunDust(runEffect, true);
  } else {
    if (!holdingToLadder) verticalVelocity -= gravity * dt;
    if (holdingToClamp) verticalVelocity = moveToUpWards ? kClimbSpeed : -kClimbSpeed;
    moveVector = lastMove;
    // A pad's second keeps the launch armed for every landing in it.
    if (!cantJump) superJump = false;
    ShowRunDust(runEffect, false);
    if (!fallingCheckFault) InvokeOnce("CheckFalling", kFallCheckDelay);
  }

  // The horizontal direction at the run speed (a third of it in a pool), then the vertical speed.
  moveVector.y = 0.0f;
  moveVector = moveVector.Magnitude() <= kZeroLength ? Vector3() : moveVector.Normalized();
  moveVector *= insideOfPool ? speed / kPoolSpeedDivisor : speed;
  moveVector.y = verticalVelocity;
  // A rope carries the runner along its tilted forward direction; a bar only up or down.
  if (holdingToRope) moveVector = kRopeSpeed * Facing();
  if (holdingToClamp) {
    moveVector.x = 0.0f;
    moveVector.z = 0.0f;
  }
  moveVector.z = 0.0f;
  // Mover contacts run inside this call and may replace moveVector.
  if (!stopMoveWithController) MoveBy(moveVector * dt);
  lastMove = moveVector;
  InvokeOnce("UpdateDelayedLastPosition", kStuckCheckDelay);
}

void AIController::LateUpdate() {
  if (ignored_) return;
  RayCasting();
}

void AIController::CheckFalling() {
  if (ignored_) return;
  const Vector3 p = GetTransform().Position();
  if (fallingPosition == Vector3()) {
    fallingPosition = p;
    return;
  }
  if (Grounded() || holdingToRope || holdingToClamp) {
    fallingPosition = Vector3();
    return;
  }
  if (!(fallingPosition.y - p.y > kFallDrop)) {
    fallingPosition = p;
    return;
  }
  PhysicsWorld& world = PhysicsWorld::Of(GetEngine());
  const Vector3 down = -GetTransform().Up();
  if (world.RayCast(p, down, kFallGroundRay, kDefaultRaycastLayers)) {
    fallingPosition = Vector3();
    return;
  }
  if (world.RayCast(p, down, kInfinity, kSlideLayerMask)) {
    fallingPosition = Vector3();
    fallingCheckFault = true;
    Invoke("ResetFallingFault", kFallFaultSeconds);
    return;
  }
  if (InState(kStateKosma) && !holdingToClamp) SetState(AnimationState::Falling);
  fallingPosition = GetTransform().Position();
}

void AIController::ResetFallingFault() {
  fallingCheckFault = false;
}

void AIController::UpdateDelayedLastPosition() {
  if (ignored_) return;
  const Vector3 p = GetTransform().Position();
  const float dx = p.x - delayedLastPosition.x;
  const float dy = p.y - delayedLastPosition.y;
  if (dx * dx + dy * dy < kStuckDistance * kStuckDistance) {
    const auto below = PhysicsWorld::Of(GetEngine())
                           .RayCast(p, -GetTransform().Up(), kInfinity, kDefaultRaycastLayers);
    if (below) {
      // Held up by another AI runner (or itself): jump off; blocked on the ground: press down.
      if (below->object == &GetObject() || below->object->GetComponent<AIController>()) {
        verticalVelocity = jumpFroce;
      } else {
        verticalVelocity = -1.0f;
      }
    } else if (extraJump || Grounded()) {
      verticalVelocity = jumpFroce;
    }
  }
  delayedLastPosition = p;
}

void AIController::ExtraJumping() {
  if (!holdingToClamp) extraJump = true;
}

void AIController::SuperJumpCompleted() {
  cantJump = false;
}

void AIController::FreezeAnimationSpeed() {
  // Only while sliding: leaving the slide is what sets the playback speed back to 1, so a freeze
  // arriving after it (a slide clip still playing in the air) would hold the model for good.
  if (!sliding) return;
  SetPlaybackSpeed(0.0f);
}

void AIController::JumpOnEndOfDelayTime(float delayTime) {
  StartRoutine(JumpAfter(delayTime));
}

Routine AIController::JumpAfter(float delayTime) {
  co_await WaitSeconds{delayTime};
  // The routine belongs to this component and ends with it.
  verticalVelocity = jumpFroce;
  SetState(AnimationState::Jumping);
  Invoke("ExtraJumping", kClipExtraJumpDelay);
}

float AIController::DeltaTime() const {
  return GetEngine().GetTime().deltaTime;
}

Vector3 AIController::Facing() const {
  return GetTransform().Forward();
}

void AIController::SetState(AnimationState state) {
  if (CharacterAnimations* states = charAnimScript.Get()) states->currentState = state;
}

void AIController::SetPlaybackSpeed(float playbackSpeed) {
  const CharacterAnimations* states = charAnimScript.Get();
  if (!states) return;
  if (Animator* animator = states->thisAnimator.Get()) animator->SetSpeed(playbackSpeed);
}

bool AIController::InState(std::string_view name) const {
  const CharacterAnimations* states = charAnimScript.Get();
  return states && states->CheckAnimationIsRunning(name);
}

void AIController::InvokeOnce(std::string_view operation, float delaySeconds) {
  if (!IsInvoking(operation)) Invoke(operation, delaySeconds);
}

void AIController::ReportMalformedPiece(const SceneObject& piece, std::string_view what) {
  malformed_.Report("AIController", piece, what);
}

void RegisterAIControllerKind() {
  RegisterKind<AIController>("AIController")
      .Field("moveVector", &AIController::moveVector)
      .Field("lastMove", &AIController::lastMove)
      .Field("speed", &AIController::speed)
      .Field("jumpFroce", &AIController::jumpFroce)
      .Field("gravity", &AIController::gravity)
      .Field("verticalVelocity", &AIController::verticalVelocity)
      .Field("superJumpForce", &AIController::superJumpForce)
      .Field("controller", &AIController::controller)
      .Field("runEffect", &AIController::runEffect)
      .Field("superJump", &AIController::superJump)
      .Field("charAnimScript", &AIController::charAnimScript)
      .Field("extraJump", &AIController::extraJump)
      .Field("insideOfPool", &AIController::insideOfPool)
      .Field("haveExtraJump", &AIController::haveExtraJump)
      .Field("delayedLastPosition", &AIController::delayedLastPosition)
      .Field("holdingToRope", &AIController::holdingToRope)
      .Field("startSpeed", &AIController::startSpeed)
      .Field("holdingToClamp", &AIController::holdingToClamp)
      .Field("moveToUpWards", &AIController::moveToUpWards)
      .Field("stopMoveWithController", &AIController::stopMoveWithController)
      .Field("lastCollider", &AIController::lastCollider)
      .Field("holdingToLadder", &AIController::holdingToLadder)
      .Field("startPosition", &AIController::startPosition)
      .Field("cantJump", &AIController::cantJump)
      .Field("fallingCheckFault", &AIController::fallingCheckFault)
      .Field("sliding", &AIController::sliding)
      .Field("fallingPosition", &AIController::fallingPosition)
      .Field("lastRayForSlider", &AIController::lastRayForSlider)
      .Field("lastRay", &AIController::lastRay)
      .Operation("CheckFalling", &AIController::CheckFalling)
      .Operation("ResetFallingFault", &AIController::ResetFallingFault)
      .Operation("UpdateDelayedLastPosition", &AIController::UpdateDelayedLastPosition)
      .Operation("ExtraJumping", &AIController::ExtraJumping)
      .Operation("SuperJumpCompleted", &AIController::SuperJumpCompleted)
      .Operation("FreezeAnimationSpeed", &AIController::FreezeAnimationSpeed)
      .Operation("JumpOnEndOfDelayTime", &AIController::JumpOnEndOfDelayTime);
}

}  // namespace lapdash
