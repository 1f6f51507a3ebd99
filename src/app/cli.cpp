#include "app/cli.h"

#include <CLI/CLI.hpp>

#include "app/sim_options.h"
#include "app/sim_run.h"
#include "platform/log/log.h"

namespace lapdash {

namespace {

// Until the window exists, playing runs the development sample scene headless and reports.
int Play(std::ostream& out, std::ostream& err) {
  SimOptions options;
  options.scene = "Dev";
  options.seconds = 5.0;
  options.tapTimes = {1.0, 2.0};
  options.summaryOnly = true;
  out << "lapdash: the game window is not there yet; the Dev scene ran headless for 5 s with "
         "taps at 1 s and 2 s:\n";
  return RunSim(options, out, err);
}

}  // namespace

int RunCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"lapdash: a 3D running race on looping tracks", "lapdash"};
  app.fallthrough();
  std::string logFile;
  app.add_option("--log", logFile, "Write log lines to FILE (default: the player's log file)");
  CLI::App* play = app.add_subcommand("play", "Start the game (for now: a headless sample run)");
  CLI::App* sim = app.add_subcommand("sim", "Run a scene headless and write a trace (JSON lines)");
  SimOptions simOptions;
  AddSimOptions(*sim, simOptions);
  app.require_subcommand(0, 1);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e, out, err);  // --help
    err << "lapdash: " << e.what() << "\n";
    return 2;
  }
  if (!logFile.empty()) SetLogFile(logFile);
  if (sim->parsed()) return RunSim(simOptions, out, err);
  (void)play;
  return Play(out, err);
}

}  // namespace lapdash
