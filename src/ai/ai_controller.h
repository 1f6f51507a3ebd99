// AIController: a computer-controlled runner. It reads no input: it runs forward along its
// heading, falls under gravity and takes every jump, slide, climb and hang from what it senses
// (a ray down for slide ramps, a 10-unit look-ahead, its mover's contacts, trigger volumes).
//
// The work is split by idea: ai_controller.cpp holds the run loop, the fall detector, the stuck
// check and the timed and clip operations; ai_controller_sensing.cpp the late step's rays;
// ai_controller_contacts.cpp the mover contacts; ai_controller_triggers.cpp the trigger volumes
// and the tween moves that place the runner.
#pragma once

#include <string_view>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/math/vector3.h"
#include "runner/animation_state.h"
#include "runner/runner_moves.h"

namespace lapdash {

class CharacterAnimations;
class CharacterMover;
class ParticleEffect;

// On a scene object tagged "AIEnemy", next to its CharacterMover and CharacterAnimations.
class AIController : public Component {
 public:
  // The velocity built in the current frame, units per second; a mover contact may replace it.
  Vector3 moveVector;
  // The velocity of the previous frame; its horizontal direction carries the runner in the air.
  Vector3 lastMove;
  // Horizontal run speed, units per second (set by the race before it starts, raised on slides).
  float speed = 8.0f;
  // Upward speed of a jump, units per second.
  float jumpFroce = 8.0f;
  // Downward acceleration in the air, units per second squared.
  float gravity = 25.0f;
  // Current vertical speed, units per second, positive upward.
  float verticalVelocity = 0.0f;
  // Upward speed of a super jump; a pad touched replaces it with its own.
  float superJumpForce = 16.0f;
  // The mover on the same object, found before the first frame.
  Ref<CharacterMover> controller;
  // The running dust: shown on the ground, hidden in the air. Required.
  Ref<ParticleEffect> runEffect;
  // A super jump is armed: every grounded frame launches the runner with superJumpForce.
  bool superJump = false;
  // The runner's animation-state component on the same object, found before the first frame.
  Ref<CharacterAnimations> charAnimScript;
  // A jump impulse is due in the next frame.
  bool extraJump = false;
  // Inside a pool.
  bool insideOfPool = false;
  // Set by the first wall jump, never cleared.
  bool haveExtraJump = false;
  // The position at the previous stuck check.
  Vector3 delayedLastPosition;
  // Riding a rope.
  bool holdingToRope = false;
  // The run speed at the start: the slide speed's base and the speed after a slide.
  float startSpeed = 0.0f;
  // Hanging on a climbing bar.
  bool holdingToClamp = false;
  // The climbing bar carries the runner up (true) or down.
  bool moveToUpWards = false;
  // While true the per-frame move is skipped (a piece is placing the runner).
  bool stopMoveWithController = false;
  // The last track piece handled; a piece equal to it is not handled again.
  Ref<Transform> lastCollider;
  // Hanging on hand-holds: no gravity.
  bool holdingToLadder = false;
  // The start position; its z is the depth restored after a rope.
  Vector3 startPosition;
  // Sensed jumps are blocked (for 1 s after a super-jump pad).
  bool cantJump = false;
  // The fall detector rests (for 1 s after it found a slide below).
  bool fallingCheckFault = false;
  // On a slide ramp.
  bool sliding = false;
  // The fall detector's last sample; (0, 0, 0) means none.
  Vector3 fallingPosition;
  // The slide ramp under the runner.
  Ref<Transform> lastRayForSlider;
  // The last "JustJump" obstacle jumped at.
  Ref<Transform> lastRay;

  // Takes the start position and speed, the mover and the animation states.
  void Start() override;
  // The per-frame step: jump impulses, gravity, the super jump, the modes and the move.
  void Update() override;
  // The late step: RayCasting.
  void LateUpdate() override;
  // "Jump" walls, sliding walls and super-jump pads met by the mover.
  void OnMoverContact(const MoverContact& contact) override;
  // Pools, slide ramps, ropes, climbing bars, hand-holds and poles being entered.
  void OnTriggerEnter(Collider& other) override;
  // Pools, slide ramps, ropes, bars and hand-holds being left; forgets lastCollider on others.
  void OnTriggerExit(Collider& other) override;

  // The late step's rays: a slide ramp below, then the 10-unit look-ahead.
  void RayCasting();
  // Faces away from a wall whose contact normal points exactly along +x or -x.
  void ChangeDirectionBasedOnJump(const MoverContact& hit);

  // Delayed call: one sample of the fall detector.
  void CheckFalling();
  // Delayed call: the fall detector may run again.
  void ResetFallingFault();
  // Delayed call: the stuck check, every 0.3 s.
  void UpdateDelayedLastPosition();
  // Delayed call: a jump impulse in the next frame, unless hanging on a bar.
  void ExtraJumping();
  // Delayed call: jumps are allowed again after a super-jump pad.
  void SuperJumpCompleted();
  // Clip call: playback speed 0, while sliding.
  void FreezeAnimationSpeed();
  // Clip call: a jump after delayTime seconds of game time.
  void JumpOnEndOfDelayTime(float delayTime);

  // Whether the start step found the runner malformed (no mover, CharacterAnimations or
  // runEffect): such a runner does nothing.
  bool Ignored() const { return ignored_; }

 private:
  friend void RegisterAIControllerKind();

  // The routine of JumpOnEndOfDelayTime.
  Routine JumpAfter(float delayTime);
  // Seconds of game time this frame.
  float DeltaTime() const;
  // The unit forward vector of the runner's rotation.
  Vector3 Facing() const;
  bool Grounded() const { return RunnerGrounded(controller); }
  void MoveBy(Vector3 displacement) { MoveRunner(controller, displacement); }
  // Requests an animation state from charAnimScript.
  void SetState(AnimationState state);
  // Sets the animation controller's playback speed.
  void SetPlaybackSpeed(float playbackSpeed);
  // Whether the animation controller's current state has this name.
  bool InState(std::string_view name) const;
  // Schedules a delayed call unless one of the same name is pending.
  void InvokeOnce(std::string_view operation, float delaySeconds);
  // Logs a malformed piece once and says to ignore it.
  void ReportMalformedPiece(const SceneObject& piece, std::string_view what);
  // The late step's two parts.
  void SenseSlideBelow();
  void LookAhead();
  // Trigger-enter cases.
  void CatchRope(SceneObject& rope);
  void CatchBar(SceneObject& bar);
  void TakePole(SceneObject& pole);
  // The end of the pole ride.
  void ReleasePole();
  // Trigger-exit cases.
  void LeaveRope(SceneObject& rope);
  void LeaveBar(SceneObject& bar);

  bool ignored_ = false;
  HiddenModel hiddenModel_;    // switched off by the pole ride
  MalformedPieces malformed_;  // the malformed pieces logged
};

// Registers AIController with its fields and the operations clips and delayed calls use.
void RegisterAIControllerKind();

}  // namespace lapdash
