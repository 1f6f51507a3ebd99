// The animation controller component: states entered through named triggers, clips that pose
// the runner rig, clip events that call operations by name, and a playback speed.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/component.h"

namespace lapdash {

// Plays an animation controller file on the rig under its object. Advanced once per frame by
// game time in the animation phase; with a time scale of 0 nothing moves and no event fires.
class Animator : public Component {
 public:
  // The controller file, a path under assets/ ("anim/runner.json").
  std::string controller;
  // Playback speed: 1 is normal, 0 freezes the pose and the clip time.
  float speed = 1.0f;

  // Sets a trigger; it stays set until a transition consumes it. Unknown names log an error.
  void SetTrigger(std::string_view name);
  // Clears a trigger that no transition has consumed yet.
  void ResetTrigger(std::string_view name);
  // Whether a trigger is set and not yet consumed.
  bool IsTriggerSet(std::string_view name) const;

  // The name of the current state on layer 0; during a transition, the state being left.
  const std::string& CurrentStateName() const;
  // Whether the current state on layer 0 has this name.
  bool IsInState(std::string_view name) const;
  // The current state's length in seconds (its clip's length at speed 1).
  float CurrentStateLength() const;
  // The current state's time in passes of its clip: 0 at entry, 1 at the end of the first pass
  // (grows past 1 for looping clips).
  float CurrentNormalizedTime() const;
  // Whether a transition (a blend between two states) is under way.
  bool IsInTransition() const;
  // The playback speed.
  float GetSpeed() const { return speed; }
  // Sets the playback speed.
  void SetSpeed(float newSpeed) { speed = newSpeed; }
};

}  // namespace lapdash
