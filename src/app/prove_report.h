// The level proof's judgement and its tables: what the races of one level tell, whether the level
// passes, and the Markdown the proof prints and writes into docs/levels.md. No process or file
// here, so that the rules and the writer are tested on fixed summaries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lapdash {

// One headless race, as its summary line told it.
struct RaceRun {
  bool ok = false;     // the run gave a race summary
  std::string error;   // why not (one line)
  bool ended = false;  // the race reached one of its ends
  std::string end;     // "none", "last elimination", "player eliminated", "lapping"
  double time = -1.0;  // game seconds at the end, negative when it did not end
  std::string winner;  // the runner the end named first; empty without an end
  bool playerWon = false;
  int playerLaps = 0;
  std::vector<int> aiLaps;  // laps of each AI runner, in the scene's order
  int falls = 0;            // falls off the track of every runner together
};

// Reads the summary line of `lapdash sim --summary` ({"summary": {..., "race": {...}}}); a line
// that is not one gives ok false and the reason.
RaceRun ReadRaceRun(std::string_view summaryLine);

// The two races of one seed: the autopilot's, and the one of a player who never taps.
struct SeedRuns {
  std::uint64_t seed = 0;
  RaceRun autopilot;
  RaceRun idle;
};

// Every race of one level.
struct LevelProof {
  std::string level;
  std::vector<SeedRuns> seeds;
};

// The rules a level's races must meet.
struct ProofRules {
  double maxRaceSeconds = 300.0;  // every autopilot race ends within this much game time
  // Every AI runner completes a lap (in either race of a seed) in at least this share of seeds.
  double aiLapShare = 0.9;
};

// Whether a level passes, and why not.
struct Verdict {
  bool pass = false;
  int autopilotWins = 0;
  int idleWins = 0;
  std::vector<std::string> failures;  // one short reason each
};

// Judges a level's races: every autopilot race ends in time; every AI runner laps in enough
// seeds; the autopilot wins at least once; the never-tapping player never wins.
Verdict Judge(const LevelProof& proof, const ProofRules& rules = {});

// The Markdown of one level: a heading, a table with a row per seed, and the pass/fail line.
std::string LevelReport(const LevelProof& proof, const Verdict& verdict);

// One row per level: the autopilot's and the never-tapping player's wins, the autopilot's
// longest race, and pass or what failed.
std::string SummaryTable(const std::vector<LevelProof>& proofs,
                         const std::vector<Verdict>& verdicts);

// The pass/fail line of one level ("N3: pass ..." or "N3: FAIL: ...").
std::string VerdictLine(const LevelProof& proof, const Verdict& verdict);

// The lines that bound the proof's section of a document.
inline constexpr std::string_view kProofBegin = "<!-- proof:begin -->";
inline constexpr std::string_view kProofEnd = "<!-- proof:end -->";

// The document with the text between the two marker lines replaced by section (the markers
// kept). A document without both markers in order gets them, with section, at its end; an
// empty document becomes just the markers and section.
std::string ReplaceProofSection(const std::string& document, const std::string& section);

}  // namespace lapdash
