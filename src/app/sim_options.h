// The options of `lapdash sim`, as the command line gives them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace lapdash {

// One headless run: which scene, how long, with which taps, seed and watched fields.
struct SimOptions {
  std::string scene;                   // a scene file, or a scene of the list by index or name
  std::optional<double> seconds;       // run length in seconds of frames (real time)
  std::optional<std::int64_t> frames;  // run length in frames (instead of seconds)
  double dt = 1.0 / 60.0;              // seconds of real time per frame
  std::uint64_t seed = 0;              // the seed of Random::Shared()
  std::vector<double> tapTimes;        // seconds of game time at which Space is tapped
  std::vector<std::string> watches;    // "Object.Component.field" paths traced every frame
  std::string traceFile;               // where the trace goes; empty: the output stream
  std::string prefsFile;               // the preferences store; empty: the default file
  std::string sceneListFile;           // the scene list; empty: the game's scene list
  bool summaryOnly = false;            // write only the summary line

  // Seconds a run lasts when neither seconds nor frames is given.
  static constexpr double kDefaultSeconds = 5.0;

  // The number of frames the run lasts.
  std::int64_t FrameCount() const;
};

// Adds the sim options and the SCENE argument to a CLI11 (sub)command that fills options.
void AddSimOptions(CLI::App& command, SimOptions& options);

// The one-line complaint about options that parse but cannot run, or none.
std::optional<std::string> CheckSimOptions(const SimOptions& options);

}  // namespace lapdash
