// Recording a run into a replay file, and the input sources of recording and replaying.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/replay_file.h"
#include "platform/input/input.h"

namespace lapdash {

class Engine;

// Wraps a run's input source and keeps what it reported in each frame.
class RecordingInput : public InputSource {
 public:
  // Records what inner reports (null: no input).
  explicit RecordingInput(std::unique_ptr<InputSource> inner) : inner_(std::move(inner)) {}
  void Poll(Input& input, double gameTime) override;
  // What the inner source reported in the last frame.
  const InputState& Last() const { return last_; }

 private:
  std::unique_ptr<InputSource> inner_;
  InputState last_;
};

// Puts back a recorded frame's input. A window's source, when given, is still polled (into an
// input of its own) so that its close button and resizes work; what the player does in it is
// not the game's input.
class ReplayInput : public InputSource {
 public:
  explicit ReplayInput(std::unique_ptr<InputSource> window = nullptr)
      : window_(std::move(window)) {}
  // The next frame's recorded input; none: nothing happened, held keys stay held.
  void SetNext(const std::optional<InputState>& state) { next_ = state; }
  void Poll(Input& input, double gameTime) override;

 private:
  std::unique_ptr<InputSource> window_;
  Input windowInput_;
  std::optional<InputState> next_;
  InputState quiet_;  // the last frame's state with its frame events cleared
};

// The frame's input with what went down, up or typed in it cleared: what the next frame
// reports when nothing happens.
InputState QuietInput(const InputState& state);

// Writes a run's replay file as it goes: the header at the start, a line per frame (frames of
// the same time step and no input merged), the end line at the end.
class ReplayRecorder {
 public:
  // Creates (or replaces) the file at path and writes the header; null with error set to one
  // line when it cannot be written.
  static std::unique_ptr<ReplayRecorder> Open(const std::string& path, const ReplayHeader& header,
                                              std::string& error);
  ~ReplayRecorder();
  ReplayRecorder(const ReplayRecorder&) = delete;
  ReplayRecorder& operator=(const ReplayRecorder&) = delete;

  // Wraps the engine's input source (after the first scene loaded, before the first frame).
  void Attach(Engine& engine);
  // Before each frame: notes the UI's layout size, which the frame lays out for.
  void BeforeFrame(Engine& engine);
  // After each frame: its time step, its input and the scene it left active.
  void AfterFrame(Engine& engine, bool tap);
  // Writes the end line (once; the destructor calls it when nobody did).
  void Finish(Engine& engine);
  // Where the file is.
  const std::string& Path() const { return path_; }

 private:
  ReplayRecorder() = default;
  void Write(const ReplayStep& step);
  void FlushPending();

  std::string path_;
  std::unique_ptr<std::ofstream> out_;
  std::size_t bytes_ = 0;
  bool full_ = false;      // the file reached its size limit; later frames are not kept
  bool finished_ = false;  // the end line is written
  RecordingInput* input_ = nullptr;
  InputState quietBefore_;             // what a frame without input reports
  std::optional<ReplayStep> pending_;  // a run of quiet frames of one time step, not written yet
  std::optional<ReplayStep> next_;     // this frame's size change, noted before it
  int width_ = 0, height_ = 0;
  int scene_ = -1;
  std::int64_t frames_ = 0;
  std::int64_t taps_ = 0;
  double time_ = 0.0;
};

// A scene or scene list named by a file path as a replay's header keeps it: the absolute path of
// an existing file (so that the replay finds it from any folder), else the text as given (a
// list entry's index or name, or empty).
std::string PathForReplay(const std::string& text);

// The preferences file's text at path, to keep in a replay's header; none when there is none.
std::optional<std::string> ReadPrefsForReplay(const std::string& path);

}  // namespace lapdash
