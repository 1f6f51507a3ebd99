// The options of `lapdash sim`, as the command line gives them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend_options.h"
#include "app/option_values.h"
#include "app/startup.h"

namespace CLI {
class App;
}

namespace lapdash {

// A scripted press of `--press-at T:PATH` (the UI control at an object path) or
// `--pointer-at T:X,Y` (a window position).
struct PressOption {
  double time = 0.0;  // seconds of game time
  std::string path;   // the object path; empty for a position
  float x = 0.0f;     // the position, window pixels from the top-left corner
  float y = 0.0f;
};

// One headless run: which scene, how long, with which input, seed and watched fields.
struct SimOptions {
  std::string scene;                   // a scene file, or a scene of the list by index or name
  std::optional<double> seconds;       // run length in seconds of frames (real time)
  std::optional<std::int64_t> frames;  // run length in frames (instead of seconds)
  double dt = 1.0 / 60.0;              // seconds of real time per frame
  std::uint64_t seed = 0;              // the seed of the engine's random generator
  std::vector<double> tapTimes;        // seconds of game time at which Space is tapped
  std::vector<PressOption> presses;    // scripted pointer presses
  int width = kDefaultWidth;           // the window size the UI lays out for, pixels
  int height = kDefaultHeight;
  std::vector<std::string> watches;  // "Object.Component.field" paths traced every frame
  std::string traceFile;             // where the trace goes; empty: the output stream
  std::string recordFile;            // the replay file to record; empty: none
  std::string prefsFile;             // the preferences store; empty: a temporary one
  std::string sceneListFile;         // the scene list; empty: the game's scene list
  BackendOptions online;             // the backend (default: none) and its settings
  bool summaryOnly = false;          // write only the summary line
  bool adsAutoplay = false;          // advert shows finish by themselves after their length
  bool realtime = false;             // each frame waits for its dt of wall-clock time
  bool autopilot = false;            // the player's runner taps by itself (runner/autopilot.h)
  bool demo = false;                 // the autopilot, and each race goes on (app/demo_mode.h)
  bool untilEnd = false;             // stop after the frame in which the race ended
  std::string command = "sim";       // the subcommand named in error lines (play runs headless)
  // The first option text the command line could not read, as the one line to report.
  std::optional<std::string> badOption;

  // Seconds a run lasts when neither seconds nor frames is given.
  static constexpr double kDefaultSeconds = 5.0;

  // The number of frames the run lasts (after CheckSimOptions found the options good).
  std::int64_t FrameCount() const;
};

// Adds the sim options and the SCENE argument to a CLI11 (sub)command that fills options.
void AddSimOptions(CLI::App& command, SimOptions& options);

// The one-line complaint about options that parse but cannot run, or none.
std::optional<std::string> CheckSimOptions(const SimOptions& options);

// Adds `--tap-at` (T1,T2,... each 0 to kMaxSeconds, no empty item; repeatable) filling times;
// a bad item sets badOption.
void AddTapOption(CLI::App& command, std::vector<double>& times,
                  std::optional<std::string>& badOption);
// Adds `--seed N` (0 to 18446744073709551615) filling seed; bad text sets badOption.
void AddSeedOption(CLI::App& command, std::uint64_t& seed, std::optional<std::string>& badOption);

}  // namespace lapdash
