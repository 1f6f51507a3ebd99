// Input from the window's SDL events: keys, the primary pointer (left mouse button or the first
// touch), typed text, resizes and the close button.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/input/input.h"

namespace lapdash {

class Window;

// Pumps SDL's event queue into Input each frame. Pointer positions are in drawable pixels
// (the space the UI lays out in), top-left origin.
class SdlInputSource : public InputSource {
 public:
  // Events of window; tapTimes (seconds of game time) add scripted Space taps (shots).
  explicit SdlInputSource(Window& window, std::vector<double> tapTimes = {});

  void Poll(Input& input, double gameTime) override;

  // Whether the window was closed (or the system asked the program to quit).
  bool QuitRequested() const { return quit_; }
  // Whether the window changed size since the last call (and clears the flag).
  bool TakeResized();

 private:
  void PointerAt(Input& input, float x, float y);

  Window* window_;
  std::optional<ScriptedTaps> taps_;
  std::optional<std::int64_t> finger_;  // the touch acting as the primary pointer
  bool quit_ = false;
  bool resized_ = false;
};

}  // namespace lapdash
