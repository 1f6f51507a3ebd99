// Input as the game reads it: which keys and which pointer went down in this frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lapdash {

// The keys the game asks about.
enum class Key : std::uint8_t { Space, Escape, Return, Left, Right, Up, Down, Backspace, Count };

// Everything an input source reports in one frame, as a value: what a recording keeps and a
// replay puts back, so that the frame sees exactly the input it saw before.
struct InputState {
  std::uint32_t keysDown = 0;  // bit Key::X: the key went down in the frame
  std::uint32_t keysHeld = 0;  // bit Key::X: the key is held
  bool pointerDown = false;    // the primary pointer went down in the frame
  bool pointerHeld = false;    // the primary pointer is held
  bool pointerUp = false;      // the primary pointer went up in the frame
  float pointerX = 0.0f;       // window pixels from the top-left corner
  float pointerY = 0.0f;
  std::string textTyped;  // UTF-8 text typed in the frame

  bool operator==(const InputState&) const = default;
};

// What went down and up during one frame; the frame loop fills it in its input phase.
class Input {
 public:
  // The key went down in this frame.
  bool GetKeyDown(Key key) const { return keysDown_[Index(key)]; }
  // The key is held.
  bool GetKey(Key key) const { return keysHeld_[Index(key)]; }
  // The primary pointer (the first touch or the left mouse button) went down in this frame,
  // whether or not the UI took the press (game code asks PointerTap or Tap instead).
  bool GetPointerDown() const { return pointerDown_; }
  // The primary pointer is held.
  bool GetPointer() const { return pointerHeld_; }
  // The primary pointer went up in this frame.
  bool GetPointerUp() const { return pointerUp_; }
  // Where the primary pointer is (or was last), in window pixels from the top-left corner.
  float PointerX() const { return pointerX_; }
  // Where the primary pointer is (or was last), in window pixels from the top-left corner.
  float PointerY() const { return pointerY_; }
  // UTF-8 text typed in this frame (text input events), in typing order.
  const std::string& TextTyped() const { return textTyped_; }
  // The primary pointer went down in this frame and the UI did not take the press.
  bool PointerTap() const { return pointerDown_ && !pointerClaimed_ && !tapsClaimed_; }
  // Whether the UI took this frame's pointer press (it landed on a control or a panel).
  bool PointerClaimed() const { return pointerClaimed_; }
  // The tap: the Space key went down, or the primary pointer went down off the UI, in this frame.
  bool Tap() const { return !tapsClaimed_ && (GetKeyDown(Key::Space) || PointerTap()); }

  // Clears the per-frame events; held states stay. Called at the start of the input phase.
  void BeginFrame();
  // A source reports a key going down.
  void PressKey(Key key);
  // A source reports a key going up.
  void ReleaseKey(Key key);
  // A source reports the primary pointer going down.
  void PressPointer();
  // A source reports the primary pointer going up.
  void ReleasePointer();
  // A source reports where the primary pointer is, in window pixels from the top-left corner.
  void MovePointer(float x, float y);
  // A source reports typed text (UTF-8).
  void TypeText(std::string_view text);
  // The UI takes this frame's pointer press, in the input phase before any game code runs: it is
  // no tap for the game.
  void ClaimPointer() { pointerClaimed_ = pointerDown_; }
  // Something covering the whole game (a full-screen advert) takes this frame's Space and
  // pointer presses, in the input phase: neither is a tap for the game.
  void ClaimTaps() { tapsClaimed_ = true; }
  // Whether ClaimTaps was called in this frame.
  bool TapsClaimed() const { return tapsClaimed_; }

  // What the sources reported so far in this frame (the claims are not part of it).
  InputState State() const;
  // Puts back a state that State gave, in place of what the sources reported (a replay).
  void Restore(const InputState& state);

 private:
  static std::size_t Index(Key key) { return static_cast<std::size_t>(key); }
  bool keysDown_[static_cast<std::size_t>(Key::Count)] = {};
  bool keysHeld_[static_cast<std::size_t>(Key::Count)] = {};
  bool pointerDown_ = false;
  bool pointerHeld_ = false;
  bool pointerUp_ = false;
  bool pointerClaimed_ = false;
  bool tapsClaimed_ = false;
  float pointerX_ = 0.0f;
  float pointerY_ = 0.0f;
  std::string textTyped_;
};

// Where input comes from: the window's events, or a script in headless runs.
class InputSource {
 public:
  virtual ~InputSource() = default;
  // Reports what happened since the last poll; gameTime is the frame's game time in seconds.
  virtual void Poll(Input& input, double gameTime) = 0;
};

// Presses Space once in the first frame whose game time reaches each of the given times.
class ScriptedTaps : public InputSource {
 public:
  // Tap times in seconds of game time, in any order.
  explicit ScriptedTaps(std::vector<double> tapTimes);
  void Poll(Input& input, double gameTime) override;

 private:
  std::vector<double> tapTimes_;
  std::size_t next_ = 0;
  bool holding_ = false;
};

}  // namespace lapdash
