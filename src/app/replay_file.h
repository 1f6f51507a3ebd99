// The replay file: what a run needs to be played again exactly (its scene, seed, preferences,
// each frame's real time step, the input of the frames that had any, the window's size) as JSON
// lines, and its reader, which takes the file as outside input: any fault is one error line.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/input.h"

namespace lapdash {

// The version of the replay files this game writes and reads.
inline constexpr int kReplayVersion = 1;
// A replay file is at most this many bytes (about 9 hours of windowed play at 60 frames a second).
inline constexpr std::size_t kMaxReplayBytes = 64u << 20;
// A replay holds at most this many frames.
inline constexpr std::int64_t kMaxReplayFrames = 10'000'000;
// The preferences file a replay carries is at most this many bytes.
inline constexpr std::size_t kMaxReplayPrefsBytes = 1u << 20;
// Text typed in one frame is kept up to this many bytes.
inline constexpr std::size_t kMaxReplayTextBytes = 1024;

// How the recorded run started.
struct ReplayHeader {
  std::string command = "sim";  // the subcommand that recorded it ("sim" or "play")
  std::string scene;            // the scene as the command line named it
  std::string sceneList;        // the scene list file; empty: the game's
  std::uint64_t seed = 0;       // the engine's random seed
  int width = 540;              // the window size the UI laid out for at the start, pixels
  int height = 960;
  // The preferences file's text when the run started; none: there was no file.
  std::optional<std::string> prefs;
  std::vector<std::string> watch;  // sim's --watch paths, the trace's default
  bool summary = false;            // sim's --summary, the trace's default
  bool online = false;             // the run had a backend (its answers are not in the file)
  bool autopilot = false;          // the autopilot tapped for the player (it taps again)
  bool demo = false;               // the demo went on from race to race (it goes on again)
};

// One or more consecutive frames of the same time step.
struct ReplayStep {
  std::int64_t frames = 1;           // how many frames (1 when input, size or scene is set)
  double dt = 0.0;                   // seconds of real time each frame's clock read counted
  std::optional<InputState> input;   // what the input source reported; none: nothing happened
  std::optional<int> width, height;  // the UI's new layout size, set before the frame
  std::optional<int> scene;          // the scene list index active after the frame, when it changed
};

// How the recorded run ended.
struct ReplayEnd {
  std::int64_t frames = 0;  // frames run
  std::int64_t taps = 0;    // frames with a tap
  double time = 0.0;        // game time at the end, seconds
};

// A whole replay file.
struct Replay {
  ReplayHeader header;
  std::vector<ReplayStep> steps;
  std::optional<ReplayEnd> end;  // none: the recording was cut short (a crash)
  std::int64_t frames = 0;       // the steps' frames, summed
};

// Reads a replay from text that came from path (named in error lines only); false with one
// error line "PATH:LINE: ..." in error.
bool ParseReplayText(const std::string& path, std::string_view text, Replay& out,
                     std::string& error);

// Reads the replay file at path; false with one error line in error.
bool ReadReplayFile(const std::string& path, Replay& out, std::string& error);

// The file's lines, one call each: the header line, a step line and the end line.
std::string ReplayHeaderLine(const ReplayHeader& header);
std::string ReplayStepLine(const ReplayStep& step);
std::string ReplayEndLine(const ReplayEnd& end);

}  // namespace lapdash
