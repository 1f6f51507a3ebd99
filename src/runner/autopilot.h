// Autopilot: taps for the player's runner as a good player would, from what lies ahead of it on
// the track. A tool for proving levels and for the demo: `lapdash sim --autopilot` and `lapdash
// play --demo` switch it on (EnableAutopilot); a normal race never has one.
//
// It only looks and taps. Each late step it reads the runner's position, heading and modes
// (never writing them), casts rays and tests volumes ahead, and when it wants a tap it asks the
// engine's input phase to press Space in the next frame, the path a person's tap takes.
#pragma once

#include <optional>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/math/vector3.h"

namespace lapdash {

class CharacterMover;
class Collider;
class Engine;
class PlayerController;
class SceneObject;

// Why the autopilot tapped (the last reason is kept for traces and tests).
enum class AutopilotReason : int {
  None = 0,
  Wall = 1,       // a wall or an obstacle ahead on the ground: jump at it
  Gap = 2,        // the ground ends ahead with nothing to drop onto: jump over
  AirRescue = 3,  // falling with no ground below or ahead: the jump in the air
  Stuck = 4,      // the runner has not moved along x for a while on the ground
  WallJump = 5,   // in the air against a wall it may jump off: the wall jump
  LetGo = 6,      // carried up a climbing bar level with a deck ahead: let go onto it
  Pool = 7,       // a pool ahead on the ground: jump over it
};

// The decision of one late step, from what the runner knows and what lies ahead.
class Autopilot : public Component {
 public:
  // The number of taps asked for, and why the last one was.
  int taps = 0;
  AutopilotReason lastReason = AutopilotReason::None;

  void Start() override;
  void LateUpdate() override;

 private:
  // The reason to tap now, or none.
  std::optional<AutopilotReason> Decide(const PlayerController& player, bool grounded);
  // Where a ground jump from here along direction first comes down, flying clear of every solid
  // piece and zip line; none when it meets one first or falls off the track.
  std::optional<Vector3> JumpLanding(const PlayerController& player, Vector3 position,
                                     float direction);
  // Where a flight from position with these speeds (x, up) and gravity first comes down, as
  // JumpLanding; when it meets a piece first, blockedAt (if given) gets the last free point.
  std::optional<Vector3> Flight(Vector3 position, float vx, float vy, float g,
                                Vector3* blockedAt = nullptr);
  // The distance ahead at which the ground ends within kGapScan units, or none.
  std::optional<float> GroundEndsAhead(Vector3 position, float direction);
  // The distance ahead to the far end of the nearest pool starting within kGapScan units on the
  // runner's floor, or none.
  std::optional<float> PoolEndAhead(Vector3 position, float direction) const;
  // Whether a flight from one point to another passes over a pole or a climbing bar that the
  // runner could take from the ground where it starts.
  bool SkipsCarrier(Vector3 from, Vector3 to) const;
  // Whether the runner at position may jump off this wall (a "Jump" wall its side allows, a
  // "Sliding" wall that gives jumps).
  static bool WallJumpAllowed(const SceneObject& wall, Vector3 position);
  // Whether a jump from here would reach a zip line's volume (a ride ends the runner's run).
  bool ZipLineWithinReach(Vector3 position, float direction) const;

  Ref<PlayerController> player_;
  Ref<CharacterMover> mover_;
  float floorY_ = 0.0f;                  // below this the runner has fallen off the track
  double stuckSince_ = -1.0;             // game time it stopped moving along x on the ground
  float stuckX_ = 0.0f;                  // where it stopped
  double lastTapTime_ = -1e9;            // game time of the last tap asked for
  std::optional<float> barFromY_;        // the feet's height where the climbing bar was caught
  float groundY_ = 0.0f;                 // the feet's height when it was last on the ground
  std::vector<Collider*> overlaps_;      // scratch of the jump planner's overlap tests
  std::vector<Ref<Collider>> pools_;     // the scene's pool volumes
  std::vector<Ref<Collider>> carriers_;  // its poles' and climbing bars' volumes
};

// Switches the autopilot on for this engine: the player's runner of every scene loaded from now
// on gets an Autopilot before its first frame is played through.
void EnableAutopilot(Engine& engine);

// The lowest point of every solid piece of the scene (runners left out), or 0 without any: a
// runner more than kFallDepth below it has fallen off the track.
float LowestSolidPieceY(Engine& engine);
inline constexpr float kFallDepth = 5.0f;

// Registers Autopilot with its fields (for traces).
void RegisterAutopilotKind();

}  // namespace lapdash
