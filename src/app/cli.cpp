#include "app/cli.h"

#include <CLI/CLI.hpp>

#include "app/backend_options.h"
#include "app/error_line.h"
#include "app/option_values.h"
#include "app/play.h"
#include "app/prove.h"
#include "app/replay_run.h"
#include "app/shot.h"
#include "app/sim_options.h"
#include "app/sim_run.h"
#include "app/startup.h"
#include "platform/log/log.h"

namespace lapdash {

int RunCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"lapdash: a 3D running race on looping tracks", "lapdash"};
  app.fallthrough();
  std::string logFile;
  app.add_option("--log", logFile, "Write log lines to FILE (default: the player's log file)");
  CLI::App* play = app.add_subcommand("play", "Start the game in a window");
  PlayOptions playOptions;
  std::string playSize = "540x960";
  play->add_option("scene", playOptions.scene,
                   "A scene file, or a scene of the scene list by index or name (default: 0)");
  play->add_flag("--fullscreen", playOptions.fullscreen, "Fill the screen");
  play->add_flag("--autopilot", playOptions.autopilot,
                 "The player's runner taps by itself (the autopilot); the rest is the player's");
  play->add_flag("--demo", playOptions.demo,
                 "The autopilot, and every race goes on to the next after its end panel, with "
                 "adverts closing by themselves");
  play->add_option("--size", playSize,
                   "Window size WIDTHxHEIGHT, each 1 to 8192 (default 540x960)");
  play->add_option("--prefs", playOptions.prefsFile,
                   "The preferences file (default: the player's)");
  play->add_option("--scenes", playOptions.sceneListFile,
                   "The scene list file (default: assets/scenes/scenes.json)");
  AddBackendOptions(*play, playOptions.online, playOptions.badOption,
                    "the settings file's backendUrl, else embedded; off with --record");
  play->add_option("--record", playOptions.recordFile,
                   "Record the run into a replay FILE (lapdash replay FILE plays it again)");
  play->add_option("--trace", playOptions.traceFile,
                   "Write the run's trace (JSON lines, as sim writes it) to FILE");
  CLI::App* replay =
      app.add_subcommand("replay", "Play a recorded run again, in a window or headless");
  ReplayOptions replayOptions;
  replay->add_option("file", replayOptions.file, "The replay file (play --record, sim --record)")
      ->required();
  replay->add_flag("--headless", replayOptions.headless,
                   "No window: run as fast as it goes and write the trace");
  replay->add_option("--trace", replayOptions.traceFile,
                     "Write the trace to FILE (default: stdout, headless)");
  std::vector<std::string> replayWatches;
  auto* replayWatch = replay->add_option(
      "--watch", replayWatches, "Trace these fields instead of the recording's --watch paths");
  replay->add_flag("--summary", replayOptions.summaryOnly, "Write only the summary line");
  CLI::App* shot =
      app.add_subcommand("shot", "Render a scene after some game time into a PNG file");
  ShotOptions shotOptions;
  shot->add_option("scene", shotOptions.scene,
                   "A scene file, or a scene of the scene list by index or name")
      ->required();
  shot->add_option("--at", shotOptions.at, "Seconds of 1/60 s frames to run first, 0 to 3600")
      ->required();
  shot->add_option("--size", shotOptions.size,
                   "Picture size WIDTHxHEIGHT, each 1 to 8192 (default 540x960)");
  AddTapOption(*shot, shotOptions.tapTimes, shotOptions.badOption);
  shot->add_option("--out", shotOptions.out, "The PNG file to write")->required();
  AddSeedOption(*shot, shotOptions.seed, shotOptions.badOption);
  shot->add_option("--prefs", shotOptions.prefsFile,
                   "The preferences file (default: a temporary one)");
  shot->add_option("--scenes", shotOptions.sceneListFile,
                   "The scene list file (default: assets/scenes/scenes.json)");
  AddBackendOptions(*shot, shotOptions.online, shotOptions.badOption, "off");
  CLI::App* sim = app.add_subcommand("sim", "Run a scene headless and write a trace (JSON lines)");
  SimOptions simOptions;
  AddSimOptions(*sim, simOptions);
  CLI::App* prove = app.add_subcommand(
      "prove", "Race every level headless with the autopilot and with a player who never taps");
  ProveOptions proveOptions;
  AddProveOptions(*prove, proveOptions);
  app.require_subcommand(0, 1);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e, out, err);  // --help
    WriteErrorLine(err, "", e.what());
    return 2;
  }
  if (!logFile.empty()) SetLogFile(logFile);
  if (sim->parsed()) return RunSim(simOptions, out, err);
  if (replay->parsed()) {
    if (replayWatch->count() > 0) replayOptions.watches = replayWatches;
    return RunReplay(replayOptions, out, err);
  }
  if (shot->parsed()) return RunShot(shotOptions, out, err);
  if (prove->parsed()) return RunProve(proveOptions, out, err);
  if (play->parsed() && !ParseSize(playSize, playOptions.width, playOptions.height)) {
    WriteErrorLine(err, "play",
                   "--size must be WIDTHxHEIGHT, each 1 to " + std::to_string(kMaxSide) +
                       " pixels (got '" + playSize + "')");
    return kExitBadInput;
  }
  return RunPlay(playOptions, out, err);
}

}  // namespace lapdash
