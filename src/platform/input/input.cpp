#include "platform/input/input.h"

#include <algorithm>

namespace lapdash {

void Input::BeginFrame() {
  std::fill(std::begin(keysDown_), std::end(keysDown_), false);
  pointerDown_ = false;
  pointerUp_ = false;
  pointerClaimed_ = false;
  tapsClaimed_ = false;
  textTyped_.clear();
}

void Input::PressKey(Key key) {
  if (!keysHeld_[Index(key)]) keysDown_[Index(key)] = true;
  keysHeld_[Index(key)] = true;
}

void Input::ReleaseKey(Key key) {
  keysHeld_[Index(key)] = false;
}

void Input::PressPointer() {
  if (!pointerHeld_) pointerDown_ = true;
  pointerHeld_ = true;
}

void Input::ReleasePointer() {
  if (pointerHeld_) pointerUp_ = true;
  pointerHeld_ = false;
}

void Input::MovePointer(float x, float y) {
  pointerX_ = x;
  pointerY_ = y;
}

void Input::TypeText(std::string_view text) {
  textTyped_.append(text);
}

InputState Input::State() const {
  InputState state;
  for (std::size_t i = 0; i < static_cast<std::size_t>(Key::Count); ++i) {
    if (keysDown_[i]) state.keysDown |= 1u << i;
    if (keysHeld_[i]) state.keysHeld |= 1u << i;
  }
  state.pointerDown = pointerDown_;
  state.pointerHeld = pointerHeld_;
  state.pointerUp = pointerUp_;
  state.pointerX = pointerX_;
  state.pointerY = pointerY_;
  state.textTyped = textTyped_;
  return state;
}

void Input::Restore(const InputState& state) {
  for (std::size_t i = 0; i < static_cast<std::size_t>(Key::Count); ++i) {
    keysDown_[i] = (state.keysDown >> i) & 1u;
    keysHeld_[i] = (state.keysHeld >> i) & 1u;
  }
  pointerDown_ = state.pointerDown;
  pointerHeld_ = state.pointerHeld;
  pointerUp_ = state.pointerUp;
  pointerX_ = state.pointerX;
  pointerY_ = state.pointerY;
  textTyped_ = state.textTyped;
}

ScriptedTaps::ScriptedTaps(std::vector<double> tapTimes) : tapTimes_(std::move(tapTimes)) {
  std::sort(tapTimes_.begin(), tapTimes_.end());
}

void ScriptedTaps::Poll(Input& input, double gameTime) {
  // A tap is a press in one frame and a release before the next, so taps in consecutive frames
  // each count.
  if (holding_) {
    input.ReleaseKey(Key::Space);
    holding_ = false;
  }
  constexpr double kSlack = 1e-9;
  bool tapped = false;
  while (next_ < tapTimes_.size() && tapTimes_[next_] <= gameTime + kSlack) {
    ++next_;
    tapped = true;  // several times due in one frame make one tap
  }
  if (tapped) {
    input.PressKey(Key::Space);
    holding_ = true;
  }
}

}  // namespace lapdash
