// PlayerController: the player's runner. It runs by itself along its heading on one depth plane,
// jumps on a tap (from the ground, once in the air, off walls), falls under gravity, turns where
// the track turns it and switches its movement mode at pools, hand-holds, bars, ropes and poles.
//
// The work is split by idea: player_controller.cpp holds the run loop and the fall detector,
// player_controller_walls.cpp the wall contacts, rays, slides and pads, and
// player_controller_triggers.cpp the trigger volumes and the routines around them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/math/vector3.h"
#include "runner/runner_moves.h"

namespace lapdash {

class Animator;
class CharacterAnimations;
class CharacterMover;
class ParticleEffect;
class Renderer;
class Roller;

// On the scene object tagged "Player" next to its CharacterMover.
class PlayerController : public Component {
 public:
  // The move of the current frame: the heading at first, then the velocity given to the
  // mover, units per second.
  Vector3 moveVector;
  // The final velocity of the previous move (the direction of travel in the air), units per
  // second.
  Vector3 lastMove;
  // Running speed, units per second; 17 from the start, recomputed every frame.
  float speed = 8.0f;
  // Jump speed, upward, units per second.
  float jumpFroce = 25.0f;
  // Downward acceleration, units per second squared.
  float gravity = 25.0f;
  // Current upward speed (negative: downward), units per second.
  float verticalVelocity = 0.0f;
  // Upward speed of the pending super jump, units per second.
  float superJumpForce = 0.0f;
  // One jump in the air is available.
  bool extraJump = false;
  // The available air jump is a wall-jump bonus: a plain full-force jump.
  bool jumpableExtraJump = false;
  // The character mover on the same object, found before the first frame.
  Ref<CharacterMover> controller;
  // The visible model (turned by the roller).
  Ref<SceneObject> playerDummy;
  // The running dust; its object is shown while grounded, hidden in the air.
  Ref<ParticleEffect> runEffect;
  // A super jump is pending.
  bool superJumpEnable = false;
  // The race set-up component, found in the scene before the first frame (may be none).
  Ref<Component> gmScript;
  // The model's state requests; written only by the roller.
  Ref<CharacterAnimations> charAnimScript;
  // A roller found in the scene before the first frame (may be none).
  Ref<Roller> rollerScript;
  // Position at the end of the previous late step, units.
  Vector3 lastPosition;
  // Cleared when a climbing bar is caught and when it is released.
  bool entryClamp = false;
  // Inside a pool.
  bool insideOfPool = false;
  // Hanging on a stretch of hand-holds.
  bool holdingToLadder = false;
  // Hanging on a climbing bar.
  bool hanged = false;
  // The climbing bar carries the runner up.
  bool moveToUpwards = false;
  // Holding a rope.
  bool holdingToRope = false;
  // On a slide ramp.
  bool sliding = false;
  // Base running speed, units per second.
  float startSpeed = 0.0f;
  // The z of the start position: the runner's depth plane, units.
  float StartxAxis = 0.0f;
  // While true the per-frame move is skipped (a piece is placing the runner).
  bool stopMoveWithController = false;
  // While true the depth is not forced back to StartxAxis (on a rope).
  bool zAxisFreezedByObject = false;
  // While true the move has no x part (after a freezing super-jump pad, until a rope).
  bool freezeX = false;
  // The fall detector's last sample; (0, 0, 0) means none, units.
  Vector3 delayedLastPosition;
  // "Running" was set since the runner last left the ground.
  bool runningAnimPlayed = false;
  // Cleared on landing and when a climbing bar is caught.
  bool finishedClamp = false;
  // Just let go of a climbing bar: the x speed is cut by 10 until landing, a "Jump" wall or a
  // bar.
  bool finishingClamp = false;
  // Fall checks are suspended (for 1 s after a check found a slide below or a fall playing).
  bool fallingCheckFault = false;
  // Shared run flag of the animation-wait routines.
  bool checkedAnimationIsRunning = false;
  // The mover's grounded flag at the start of the frame.
  bool imInGround = false;
  // The fall detector set "Falling" and "Running" has not been set since.
  bool lastCalledAnimationIsFalling = false;
  // The slide ramp under the runner.
  Ref<Transform> lastRay;
  // The last piece touched or left; cleared in every grounded frame.
  Ref<SceneObject> lastCollider;

  // Takes the base speed, the depth plane and the mover; finds the race set-up and a roller.
  void Start() override;
  // The per-frame step: taps, running, jumps, gravity and the move.
  void Update() override;
  // The late step: slide and backward wall rays, then lastPosition.
  void LateUpdate() override;
  // Walls, sliding walls and super-jump pads met by the mover.
  void OnMoverContact(const MoverContact& contact) override;
  // Pools, hand-holds, bars, ropes and poles being entered.
  void OnTriggerEnter(Collider& other) override;
  // Pools, hand-holds, bars and ropes being left; forgets lastCollider on other volumes.
  void OnTriggerExit(Collider& other) override;

  // Clip call: playback speed 1 and speed back to startSpeed.
  void SetRunningAnimation();
  // Clip call: playback speed 0.
  void FreezeAnimationSpeed();
  // Clip call: does nothing.
  void CheckGround();
  // Clip call: sets the "Slide" trigger.
  void DelayedSliding();
  // Sets the "Hang" trigger at playback speed 1 (catching a climbing bar).
  void RunClampAnimation();
  // Delayed call: the fall detector takes one sample and may start the fall animation.
  void CheckFalling();
  // Delayed call: fall checks may run again.
  void ResetFallingFault();

  // Whether the runner did not move away along x from targetPoint during the last frame.
  bool CanChangeDirection(Vector3 targetPoint) const;
  // Faces along a surface normal that points exactly along +x or -x; other normals do nothing.
  void ChangeDirectionBasedOnJump(Vector3 normalOfHit);
  // The late step's rays: the slide ray below and the wall ray behind.
  void Raycasting();
  // The move of the frame: speed, vertical speed and the mode rules, then the mover, then the
  // depth plane.
  void MoveCharacterWithConditions();
  // Sets "Running" once per landing unless the runner is running, jumping, sliding or holding.
  void CheckRunning();

  // Waits for the current state to end, then sets trigger (invokeString is not used).
  Routine WaitForRunningAnimationDone(std::string invokeString, std::string trigger);
  // Waits for the current state to end, then playback speed 1 and speed back to startSpeed.
  Routine WaitForSlidingAnimationDone();
  // Waits until "Sliding" has 0.5 s or less to go, then calls invokeString after 0.002 s.
  Routine CheckAnimationReachedHalfTime(std::string invokeString);
  // Waits delayTime seconds of game time, sets targetState, waits one more frame.
  Routine DelayedAnimatorStateChanger(std::string targetState, float delayTime);

  // The runner's animation controller (set in the level), or null.
  Animator* GetNewAnimator() const;

 private:
  friend void RegisterPlayerControllerKind();

  // A tap this frame: Space or the primary pointer went down.
  bool Tap() const;
  // Seconds of game time this frame.
  float DeltaTime() const;
  // The unit forward vector of the runner's rotation.
  Vector3 Facing() const;
  // Sets a trigger on newAnimator (nothing without one).
  void SetTrigger(std::string_view trigger);
  // Whether newAnimator's current state on layer 0 has this name.
  bool InState(std::string_view name) const;
  // Sets newAnimator's playback speed.
  void SetPlaybackSpeed(float playbackSpeed);
  // Sets the yaw, keeping pitch and roll, degrees.
  void SetYaw(float yawDegrees);
  // Moves the mover by a displacement, units.
  void MoveBy(Vector3 displacement);
  // Whether the mover reports ground.
  bool Grounded() const;
  // Shows or hides the running dust's object.
  void ShowRunEffect(bool shown);
  // The wall jump off a touched wall when there is a tap this frame.
  void WallJump(const MoverContact& contact);
  // Plays a sound of the player's runner.
  void Cue(std::string_view name);
  // A tap's jump sound, played at the end of the frame's update unless the move meets a wall
  // that the same tap jumps off (then the wall jump's sound instead).
  void QueueJumpCue(std::string_view name);
  std::string_view pendingJumpCue_;
  // Time in the air so far; a landing after at least kLandingAirSeconds is heard.
  static constexpr float kLandingAirSeconds = 0.15f;
  float airSeconds_ = 0.0f;
  // Logs, once per piece, that a piece lacks what the runner needs, and says to ignore it.
  void ReportMalformedPiece(const SceneObject& piece, std::string_view what);
  // Trigger-enter cases, one per kind of volume.
  void CatchBar(SceneObject& bar);
  void CatchRope(SceneObject& rope);
  void TakePole(SceneObject& pole);
  // The end of the pole ride.
  void ReleasePole();
  // Hides (with the dust) or shows the runner's model (every renderer that was drawing it).
  void HideModel();
  void ShowModel();

  // The runner's animation controller; set in the level only.
  Ref<Animator> newAnimator;

  HiddenModel hiddenModel_;    // switched off by the pole ride
  MalformedPieces malformed_;  // the malformed pieces logged
};

// Registers PlayerController with its fields and the operations clips and delayed calls use.
void RegisterPlayerControllerKind();

}  // namespace lapdash
