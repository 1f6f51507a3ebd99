// Launcher: a tap schedules a launch as a delayed call (development sample component).
#pragma once

#include "platform/core/component.h"

namespace lapdash {

// On a tap, schedules its Launch operation by name after delay seconds of game time; taps while
// a launch is pending are ignored. A launch lifts the object to a random height.
class Launcher : public Component {
 public:
  float delay = 1.0f;      // seconds of game time from the tap to the launch
  float minHeight = 1.0f;  // lowest launch height, units
  float maxHeight = 5.0f;  // highest launch height, units
  int launches = 0;        // launches done
  int ignored = 0;         // taps ignored because a launch was pending
  bool pending = false;    // whether a launch is scheduled
  float height = 0.0f;     // the height of the last launch, units

  // Reads the tap and schedules or ignores.
  void Update() override;
  // The delayed call: lifts the object to a random height from the engine's generator.
  void Launch();
};

// Registers Launcher and its Launch operation.
void RegisterLauncherKind();

}  // namespace lapdash
