// Scripted input for headless runs: Space taps and pointer presses at given game times, reported
// through Input exactly as a window's events are, so the UI and the game cannot tell them apart.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/input/input.h"

namespace lapdash {

// One press of the primary pointer: it moves to a place, goes down in the first frame whose
// game time reaches time and comes up in the next frame.
struct ScriptedPress {
  double time = 0.0;  // seconds of game time
  // Where to press now, window pixels from the top-left corner; false when there is nothing
  // to press any more (the press is dropped, and the run's log says why).
  std::function<bool(float& x, float& y)> locate;
};

// Taps Space and presses the pointer on a script.
class ScriptedInput : public InputSource {
 public:
  // Tap times in seconds of game time, in any order.
  explicit ScriptedInput(std::vector<double> tapTimes, std::vector<ScriptedPress> presses = {});
  // Adds a press (before the frame of its time).
  void AddPress(ScriptedPress press);
  void Poll(Input& input, double gameTime) override;

 private:
  ScriptedTaps taps_;
  std::vector<ScriptedPress> presses_;
  std::size_t next_ = 0;
  bool holding_ = false;
};

}  // namespace lapdash
