// `lapdash shot SCENE --at SECONDS --out FILE.png`: one rendered frame of a scene as a PNG.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/backend_options.h"

namespace lapdash {

// What to render and where to write it.
struct ShotOptions {
  std::string scene;             // a scene file, or a scene of the list by index or name
  double at = 0.0;               // seconds of game time to run before the picture
  std::string size = "540x960";  // WIDTHxHEIGHT in pixels
  std::vector<double> tapTimes;  // seconds of game time at which Space is tapped
  std::string out;               // the PNG file to write
  std::uint64_t seed = 0;        // the seed of the engine's random generator
  std::string prefsFile;         // the preferences store; empty: a temporary one
  std::string sceneListFile;     // the scene list; empty: the game's
  BackendOptions online;         // the backend (default: none) and its settings
  // The first option text the command line could not read, as the one line to report.
  std::optional<std::string> badOption;
};

// Runs the scene in a hidden window with a fixed frame time of 1/60 s until the game time
// reaches options.at, then draws that last frame and writes it; the frames before it run on
// the null renderer, so a late shot costs no more memory than an early one. Bad input: one line
// on err and status 2; no display or no GL: one line on err and status 1.
int RunShot(const ShotOptions& options, std::ostream& out, std::ostream& err);

}  // namespace lapdash
