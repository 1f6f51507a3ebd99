// The animation controller component: states entered through named triggers, clips that pose
// the runner rig, clip events that call operations by name, and a playback speed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/math/quaternion.h"
#include "platform/math/vector3.h"

namespace lapdash {

struct AnimController;
struct AnimClip;
class AnimatorSystem;

// Plays an animation controller file on the rig under its object. Advanced once per frame by
// game time in the animation phase; with a time scale of 0 nothing moves and no event fires.
class Animator : public Component {
 public:
  // The controller file, a path under assets/ ("anim/runner.json").
  std::string controller;
  // Playback speed: 1 is normal, 0 freezes the pose and the clip time.
  float speed = 1.0f;

  // Sets a trigger; it stays set until a transition consumes it (an any-state transition into
  // the state already playing consumes it without a restart). Unknown names log an error.
  void SetTrigger(std::string_view name);
  // Clears a trigger that no transition has consumed yet.
  void ResetTrigger(std::string_view name);
  // Whether a trigger is set and not yet consumed.
  bool IsTriggerSet(std::string_view name) const;

  // The name of the current state on layer 0; during a transition, the state being left.
  const std::string& CurrentStateName() const;
  // Whether the current state on layer 0 has this name.
  bool IsInState(std::string_view name) const;
  // The current state's length in seconds at playback speed 1 (its clip's length divided by
  // the state's own speed).
  float CurrentStateLength() const;
  // The current state's time in passes of its clip: 0 at entry, 1 at the end of the first pass
  // (grows past 1 for looping clips, and for others once they have ended).
  float CurrentNormalizedTime() const;
  // Whether a transition (a blend between two states) is under way.
  bool IsInTransition() const;
  // The playback speed.
  float GetSpeed() const { return speed; }
  // Sets the playback speed.
  void SetSpeed(float newSpeed) { speed = newSpeed; }

  // Whether the controller file was read and the rig bound (reads it now when it was not).
  bool IsReady();
  // Advances the state machine and poses the rig by seconds of game time (the animation phase
  // calls it once per frame; tests may call it directly).
  void Advance(float gameSeconds);

  // Joins the engine's animation phase and reads the controller file.
  void OnEnable() override;
  // Leaves the animation phase.
  void OnDisable() override;

 private:
  friend class AnimatorSystem;

  // One bound bone: its transform and the pose it had when bound (kept where no clip moves it).
  struct Bone {
    Ref<Transform> transform;   // empty: missing, or freed since
    Transform* live = nullptr;  // what transform read when bonesFreedCount_ was taken
    Quaternion restRotation;
    Vector3 restPosition;
    int under = -1;  // the nearest bone above it when bound, or -1
  };

  static constexpr std::uint64_t kStaleBones = ~std::uint64_t{0};

  bool Bind();
  const AnimController* Ready() const;
  void StartTransition(int transition);
  void FireEvents(const AnimController& controller, int state, double fromSeconds,
                  double toSeconds);
  void FireEvent(const AnimClip& clip, int index);
  void FindBones();
  void FindBonesAbove();
  bool UnderWrittenBone(std::size_t bone) const;
  void Pose();
  void SampleInto(int state, double seconds, std::vector<Quaternion>& rotations,
                  std::vector<Vector3>& positions) const;

  std::shared_ptr<const AnimController> controller_;  // shared with other Animators
  std::string boundPath_;    // the controller path that controller_ came from
  bool loadFailed_ = false;  // boundPath_ could not be read (logged once)
  std::vector<Bone> bones_;  // one per rig bone
  std::vector<Quaternion> rotations_, blendRotations_;  // pose scratch, one per bone
  std::vector<Vector3> positions_, blendPositions_;     // pose scratch, one per bone
  std::uint64_t triggers_ = 0;               // bit i set: trigger i waits for a transition
  std::vector<std::uint8_t> missingLogged_;  // per event of the file: receiver-less, logged
  int state_ = -1;             // the current state (the one being left while blending)
  double stateSeconds_ = 0.0;  // clip seconds into the current state (unwrapped)
  int next_ = -1;              // the state being entered while blending, or -1
  double nextSeconds_ = 0.0;   // clip seconds into the state being entered
  float blendSeconds_ = 0.0f;  // seconds of blend done
  float blendLength_ = 0.0f;   // seconds the blend takes
  bool poseDirty_ = true;      // the pose must be written even if no time passed
  int systemSlot_ = -1;        // index in the animation system's list while enabled
  std::uint64_t bonesFreedCount_ = kStaleBones;  // the engine's freed count when live was read
  AnimatorSystem* system_ = nullptr;
};

}  // namespace lapdash
