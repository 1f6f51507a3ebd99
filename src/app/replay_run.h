// `lapdash replay FILE`: a recorded run played again, in a window or headless with a trace.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace lapdash {

// How a replay runs.
struct ReplayOptions {
  std::string file;       // the replay file
  bool headless = false;  // no window: as fast as it goes, with a trace
  std::string traceFile;  // where the trace goes; empty: the output stream (headless only)
  std::optional<std::vector<std::string>> watches;  // the trace's watched fields; unset: the file's
  bool summaryOnly = false;  // only the summary line (also when the recording asked for it)
};

// Plays the replay file again: the same scene, seed, preferences (a temporary store holding the
// recorded file's text), frame times, input and window sizes, offline. Headless it writes the
// trace that sim writes; in a window it paces the frames to their recorded times until the end
// or until the window is closed. A bad file is one line on err and status 2; a replay whose run
// parts from the recording (another scene, frame count, taps or end time) says so in one line
// on err and returns 1; else 0.
int RunReplay(const ReplayOptions& options, std::ostream& out, std::ostream& err);

}  // namespace lapdash
