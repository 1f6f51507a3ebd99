// The animation triggers a runner's controller offers, and reading them back in tests.
#pragma once

#include <string>
#include <vector>

#include "platform/anim/animator.h"

namespace lapdash::testing {

// Every trigger a runner's controller offers.
inline const std::vector<std::string> kRunnerTriggers = {
    "Running", "Jumping", "Swining", "HipHopDance", "Defeated",
    "Roll",    "Slide",   "Hold",    "Hang",        "Falling"};

// The runner triggers set on animator since the last call, in kRunnerTriggers order; clears them.
inline std::vector<std::string> TakeRunnerTriggers(Animator& animator) {
  std::vector<std::string> set;
  for (const std::string& trigger : kRunnerTriggers) {
    if (animator.IsTriggerSet(trigger)) {
      set.push_back(trigger);
      animator.ResetTrigger(trigger);
    }
  }
  return set;
}

}  // namespace lapdash::testing
