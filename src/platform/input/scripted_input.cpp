#include "platform/input/scripted_input.h"

#include <algorithm>

namespace lapdash {

ScriptedInput::ScriptedInput(std::vector<double> tapTimes, std::vector<ScriptedPress> presses)
    : taps_(std::move(tapTimes)) {
  for (ScriptedPress& press : presses)
    AddPress(std::move(press));
}

void ScriptedInput::AddPress(ScriptedPress press) {
  // Kept in time order (presses of the same time in the order added), past the ones done.
  auto at = std::upper_bound(
      presses_.begin() + static_cast<std::ptrdiff_t>(next_), presses_.end(), press.time,
      [](double time, const ScriptedPress& other) { return time < other.time; });
  presses_.insert(at, std::move(press));
}

void ScriptedInput::Poll(Input& input, double gameTime) {
  taps_.Poll(input, gameTime);
  // Down in one frame, up in the next, as a quick real press is; presses due in the same frame
  // go one per frame, in time order.
  if (holding_) {
    input.ReleasePointer();
    holding_ = false;
    return;
  }
  constexpr double kSlack = 1e-9;
  while (next_ < presses_.size() && presses_[next_].time <= gameTime + kSlack) {
    const ScriptedPress& press = presses_[next_++];
    float x = 0.0f, y = 0.0f;
    if (!press.locate || !press.locate(x, y)) continue;
    input.MovePointer(x, y);
    input.PressPointer();
    holding_ = true;
    return;
  }
}

}  // namespace lapdash
