// What every runner does the same way, whoever drives it: moving the mover, turning on the spot,
// turning away from a wall, finding a piece's named siblings (a rope's ends, a pole's bottom),
// hiding the whole model during a ride, and logging a malformed piece once.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/core/ref.h"
#include "platform/math/vector3.h"

namespace lapdash {

class CharacterMover;
class Direk;
class ParticleEffect;
class Renderer;
struct RaycastHit;
class SceneObject;
class SlideObject;
class Transform;

// Moves the mover by a displacement, units (nothing without a mover).
void MoveRunner(const Ref<CharacterMover>& mover, Vector3 displacement);
// Whether the mover reports ground (false without a mover).
bool RunnerGrounded(const Ref<CharacterMover>& mover);
// Sets the yaw, keeping pitch and roll, degrees.
void SetRunnerYaw(Transform& runner, float yawDegrees);
// Faces along a wall normal that points exactly along +x or -x, pitch and roll 0; any other
// normal changes nothing.
void TurnAwayFromWall(Transform& runner, Vector3 normalOfHit);
// Shows or hides the running dust's object (nothing without one).
void ShowRunDust(const Ref<ParticleEffect>& effect, bool shown);
// The child named name of the piece's parent, or null (a rope's "Right" and "Left", a pole's
// "Bottom").
Transform* SiblingNamed(const SceneObject& piece, std::string_view name);
// Whether a rope piece's parent holds both ends, "Right" and "Left".
bool RopeHasEnds(const SceneObject& rope);
// Puts a runner beside a climbing bar it caught: side units from the bar's x on the side it
// looks from (+side when it looks left), at its own height and depth, at once and again by a
// 0.02 s tween whose end calls arrived.
void PlaceBesideBar(SceneObject& runner, const Transform& bar, bool looksLeft, float side,
                    std::function<void()> arrived);
// Whether a ray's hit is on an object being freed this frame: the rays still find it until the
// frame ends, and it counts as gone (not as a malformed piece).
bool HitIsBeingFreed(const RaycastHit& hit);

// The renderers of a runner's model switched off during a ride (a pole), switched back on
// exactly at its end: only those that were on, and none freed meanwhile.
class HiddenModel {
 public:
  // Switches off every enabled renderer of root's object and below, remembering them; a ride
  // that starts before the last one ended first shows the last one's.
  void Hide(Transform& root);
  // Switches the remembered renderers of root's object and below back on.
  void Show(Transform& root);
  bool Hidden() const { return !hidden_.empty(); }

 private:
  void HideBelow(Transform& transform);
  void ShowBelow(Transform& transform);
  std::vector<Ref<Renderer>> hidden_;
};

// Malformed track pieces met by one runner, each logged once: a runner meeting malformed pieces
// would otherwise log every frame.
class MalformedPieces {
 public:
  // Logs "<runnerKind>: track piece '<name>' <what>; the runner ignores it" the first time this
  // piece is reported.
  void Report(std::string_view runnerKind, const SceneObject& piece, std::string_view what);

 private:
  std::vector<std::uint64_t> loggedIds_;
};

// A slide ramp straight below a runner.
struct RampBelow {
  Transform* transform = nullptr;         // the ramp's; null: none below
  const SlideObject* settings = nullptr;  // its SlideObject
};
// The slide ramp below the runner: a ray of 3 units down on the slide layer. A ramp being freed
// this frame counts as none; a slide-layer object without a SlideObject is reported once to
// malformed (as a piece runnerKind ignores) and counts as none.
RampBelow FindRampBelow(Transform& runner, MalformedPieces& malformed, std::string_view runnerKind);

// A pole that carries runners down.
struct PoleRide {
  const Direk* settings = nullptr;    // null: the pole carries no one
  const Transform* bottom = nullptr;  // where the ride ends
};
// The ride a pole gives: none when it does not transport; a pole without a Direk or whose parent
// has no "Bottom" child is reported once to malformed and gives none.
PoleRide FindPoleRide(const SceneObject& pole, MalformedPieces& malformed,
                      std::string_view runnerKind);
// Carries the runner down a pole to bottom's x and y at its own depth, by a tween of seconds
// whose end calls released.
void RideDownPole(SceneObject& runner, const Transform& bottom, float seconds,
                  std::function<void()> released);

}  // namespace lapdash
