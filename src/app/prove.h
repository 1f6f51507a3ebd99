// `lapdash prove`: races every level headless, with the autopilot and with a player who never
// taps, over several seeds, and judges whether each level is fair and winnable
// (app/prove_report.h holds the rules and the tables).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace lapdash {

// The options of one proof.
struct ProveOptions {
  std::vector<std::string> levels;  // scene names; empty: every "N<number>" scene of the list
  int seeds = 10;                   // seeds 0 .. seeds - 1
  int jobs = 0;                     // races run side by side; 0: the machine's cores
  std::string sceneListFile;        // the scene list; empty: the game's
  std::string out;                  // a document whose proof section is rewritten; empty: none
  // The executable each race runs in (`EXE sim ...`); empty: this very executable.
  std::string executable;
  // The first option text the command line could not read, as the one line to report.
  std::optional<std::string> badOption;
};

// Adds the prove options to a CLI11 subcommand that fills options.
void AddProveOptions(CLI::App& command, ProveOptions& options);

// Runs the proof: a table and a pass/fail line per level on out, and the document rewritten
// when asked. Status 0 when every level passes, 1 when one fails or a race could not run, 2 on
// bad input (one line on err).
int RunProve(const ProveOptions& options, std::ostream& out, std::ostream& err);

}  // namespace lapdash
