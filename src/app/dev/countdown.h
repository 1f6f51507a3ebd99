// Countdown: freezes game time and counts down in real time (development sample component).
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/routine.h"

namespace lapdash {

// At start sets the time scale to 0, shows "3", "2", "1" (from `from` down) a step of real time
// apart, then sets the time scale back to 1 and shows "Go".
class Countdown : public Component {
 public:
  int from = 3;       // the first number shown
  float step = 1.0f;  // seconds of real time each number is shown
  std::string text;   // what the countdown shows now
  bool done = false;  // whether the countdown has finished

  // Starts the countdown routine.
  void Start() override;

 private:
  Routine Run();
};

// Registers Countdown.
void RegisterCountdownKind();

}  // namespace lapdash
