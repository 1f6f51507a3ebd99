// `lapdash play [SCENE]`: the game in a window, until the window closes.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "app/backend_options.h"

namespace lapdash {

// How the game window opens.
struct PlayOptions {
  std::string scene;          // a scene file, or a scene of the list by index or name; empty: 0
  bool fullscreen = false;    // fill the desktop
  bool autopilot = false;     // the player's runner taps by itself (runner/autopilot.h)
  bool demo = false;          // the autopilot, and each race goes on to the next (demo_mode.h)
  int width = 540;            // window width, screen units
  int height = 960;           // window height, screen units
  std::string prefsFile;      // the preferences store; empty: the player's
  std::string sceneListFile;  // the scene list; empty: the game's
  BackendOptions online;      // the backend (default: the embedded server) and its settings
  std::string recordFile;     // the replay file to record (the run is offline unless --backend)
  std::string traceFile;      // a trace of the run as sim writes it; empty: none
  // The first option text the command line could not read, as the one line to report.
  std::optional<std::string> badOption;
};

// Starts the backend (the embedded server unless the options or settings say otherwise), opens
// the window and runs the frame loop on the real clock until the window closes, then the
// application-quit calls. Without a display it says so in one line on out and runs the scene
// headless for 5 s instead (offline, unless --backend was given). Bad input: one line on err,
// status 2.
int RunPlay(const PlayOptions& options, std::ostream& out, std::ostream& err);

}  // namespace lapdash
