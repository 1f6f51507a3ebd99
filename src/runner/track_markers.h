// The marker components of the track pieces: the settings a runner reads off a wall, a ramp, a
// pad, a bar or a pole. They do nothing by themselves.
#pragma once

#include <cstdint>

#include "platform/core/component.h"
#include "platform/math/vector3.h"

namespace lapdash {

// The heading a slide ramp gives, as a yaw in degrees.
enum class LookDirection : std::int32_t {
  left = -90,  // faces -x
  right = 90,  // faces +x
};

// The heading of a runner hanging on a climbing bar, as a yaw in degrees.
enum class LookVectors : std::int32_t {
  left = -90,  // faces -x, hangs on the +x side of the bar
  right = 90,  // faces +x, hangs on the -x side of the bar
};

// The heading a pole gives, as a yaw in degrees.
enum class PlayerDirection : std::int32_t {
  Left = -90,  // faces -x
  Right = 90,  // faces +x
};

// On a wall runners may turn at or jump off: which side of it may be used, and by whom. A wall
// without it may be used from both sides.
class JumpObjectProperty : public Component {
 public:
  // True: only runners whose x is greater than the wall's; false: only those at most at it.
  bool justFromRight = false;
  // AI runners may use the wall from either side.
  bool aiCanPass = false;
  // Every runner may use the wall from either side.
  bool everyoneCanPass = false;
  // Kept with the piece; nothing reads it.
  bool doubleJump = false;

  // Whether a runner at currentPositionPlayer (an AI runner when isAi) may use this wall.
  bool PlayerCanChangeDirection(Vector3 currentPositionPlayer, bool isAi) const;
};

// On a slide ramp (slide layer): the heading of a runner that starts sliding on it.
class SlideObject : public Component {
 public:
  // Yaw given to a runner that starts sliding here.
  LookDirection playerLooking = LookDirection::right;
};

// On a sliding wall: whether the player's runner may jump off it.
class SlidingJumpObject : public Component {
 public:
  // False: touching the wall in the air spends the extra jump and allows no wall jump.
  bool canJump = false;
};

// On a super-jump pad: how far up it throws a runner standing on it.
class SuperJumpObject : public Component {
 public:
  // True: the player's runner on the pad loses its x motion until it catches a rope.
  bool freezeXPosition = false;
  // With freezeXPosition: the runner faces -x when true, +x when false.
  bool playerDirectionLeft = false;
  // Upward speed given to a runner standing on the pad, units per second.
  float mySuperForce = 0.0f;
};

// On a climbing bar volume: which way it carries the runner and the runner's heading.
class TirmanmaCubugu : public Component {
 public:
  // The hanging runner goes up when true, down when false.
  bool moveUp = false;
  // The hanging runner's yaw, which also picks the side of the bar it hangs on.
  LookVectors playerLooks = LookVectors::right;
};

// On a pole volume: carries a runner to the "Bottom" child of the pole's parent.
class Direk : public Component {
 public:
  // Yaw given to the runner that takes the pole.
  PlayerDirection playerDirection = PlayerDirection::Right;
  // True: a runner entering is hidden and carried to the bottom; false: the pole does nothing.
  bool transportToBottom = false;
};

// The yaw in degrees of a heading value.
template <typename E>
constexpr float YawOf(E heading) {
  return static_cast<float>(static_cast<std::int32_t>(heading));
}

// Registers the heading enumerations and the marker kinds with their fields; idempotent.
void RegisterTrackMarkerKinds();

}  // namespace lapdash
