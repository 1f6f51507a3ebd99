// The level proof's rules and writers on fixed races: reading a summary line, judging a level,
// its table, and rewriting only the proof section of a document.
#include "app/prove_report.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace lapdash::testing {
namespace {

// A finished race: the end, its time, whether the player won, the AI runners' laps.
RaceRun Race(double time, bool won, std::vector<int> aiLaps, int falls = 0) {
  RaceRun run;
  run.ok = true;
  run.ended = time >= 0.0;
  run.end = run.ended ? (won ? "last elimination" : "player eliminated") : "none";
  run.time = time;
  run.playerWon = won;
  run.winner = won ? "Player" : "Blue";
  run.playerLaps = won ? 4 : 0;
  run.aiLaps = std::move(aiLaps);
  run.falls = falls;
  return run;
}

// Ten seeds in which the autopilot wins the first, every race ends at 80 s, AI runners lap in
// both races and the never-tapping player loses: a level that passes. make changes seed i.
LevelProof Level(const std::function<void(std::size_t, SeedRuns&)>& make = {}) {
  LevelProof proof;
  proof.level = "N7";
  for (std::size_t i = 0; i < 10; ++i) {
    SeedRuns seed;
    seed.seed = i;
    seed.autopilot = Race(80.0, i == 0, {3, 2, 1});
    seed.idle = Race(20.0, false, {1, 1, 1});
    if (make) make(i, seed);
    proof.seeds.push_back(seed);
  }
  return proof;
}

struct JudgeCase {
  std::string name;
  std::function<void(std::size_t, SeedRuns&)> make;
  bool pass;
  std::string failure;  // a piece of the failure text; empty when it passes
};

class ProofJudge : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(ProofJudge, AppliesEachRule) {
  const JudgeCase& c = GetParam();
  const LevelProof proof = Level(c.make);
  const Verdict verdict = Judge(proof);
  EXPECT_EQ(verdict.pass, c.pass);
  std::string failures;
  for (const std::string& f : verdict.failures)
    failures += f + "\n";
  if (c.pass) {
    EXPECT_TRUE(verdict.failures.empty()) << failures;
  } else {
    EXPECT_NE(failures.find(c.failure), std::string::npos) << failures;
  }
  EXPECT_EQ(VerdictLine(proof, verdict).rfind(c.pass ? "N7: pass" : "N7: FAIL", 0), 0u);
}

const JudgeCase kJudgeCases[] = {
    {"AFairLevelPasses", {}, true, ""},
    {"ARaceEndingAtExactlyTheLimitCounts",
     [](std::size_t i, SeedRuns& s) {
       if (i == 3) s.autopilot.time = 300.0;
     },
     true, ""},
    {"ARaceOverTheLimitFails",
     [](std::size_t i, SeedRuns& s) {
       if (i == 3) s.autopilot.time = 300.5;
     },
     false, "did not end within 300 s (seeds 3)"},
    {"ARaceThatNeverEndsFails",
     [](std::size_t i, SeedRuns& s) {
       if (i == 4 || i == 6) s.autopilot = Race(-1.0, false, {1, 1, 1});
     },
     false, "(seeds 4,6)"},
    {"AnAIRunnerLappingInNineSeedsOfTenIsEnough",
     [](std::size_t i, SeedRuns& s) {
       if (i == 2) s.autopilot.aiLaps[1] = s.idle.aiLaps[1] = 0;
     },
     true, ""},
    {"ALapInTheOtherRaceOfTheSeedCounts",
     [](std::size_t, SeedRuns& s) { s.autopilot.aiLaps[2] = 0; }, true, ""},
    {"AnAIRunnerLappingInEightSeedsFails",
     [](std::size_t i, SeedRuns& s) {
       if (i < 2) s.autopilot.aiLaps[2] = s.idle.aiLaps[2] = 0;
     },
     false, "AI runner 3 completed a lap in 8 of 10 seeds"},
    {"AnAutopilotThatNeverWinsFails",
     [](std::size_t, SeedRuns& s) { s.autopilot.playerWon = false; }, false,
     "the autopilot never won"},
    {"APlayerWhoNeverTapsMustNotWin",
     [](std::size_t i, SeedRuns& s) {
       if (i == 9) s.idle.playerWon = true;
     },
     false, "the never-tapping player won 1 of 10"},
    {"ARaceThatCouldNotRunFails",
     [](std::size_t i, SeedRuns& s) {
       if (i == 5) {
         s.idle = RaceRun();
         s.idle.error = "the race exited with status 2";
       }
     },
     false, "seed 5: the race exited with status 2"},
};

INSTANTIATE_TEST_SUITE_P(Rules, ProofJudge, ::testing::ValuesIn(kJudgeCases),
                         [](const auto& info) { return info.param.name; });

TEST(ProofJudgeEmpty, ALevelWithoutRacesFails) {
  LevelProof proof;
  proof.level = "N1";
  EXPECT_FALSE(Judge(proof).pass);
}

TEST(ProofReadRun, ReadsTheSummaryLineOfARace) {
  const RaceRun run = ReadRaceRun(
      R"({"summary":{"frames":10,"time":81.5,"race":{"ended":true,"end":"last elimination",)"
      R"("time":81.5,"order":["Player","Blue"],"eliminations":[],"runners":[)"
      R"({"name":"Blue","player":false,"laps":2,"falls":1},)"
      R"({"name":"Player","player":true,"laps":4,"falls":0},)"
      R"({"name":"Red","player":false,"laps":0,"falls":1}],)"
      R"("winner":"Player","player":"won","progress":{}}}})");
  ASSERT_TRUE(run.ok) << run.error;
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.end, "last elimination");
  EXPECT_DOUBLE_EQ(run.time, 81.5);
  EXPECT_EQ(run.winner, "Player");
  EXPECT_TRUE(run.playerWon);
  EXPECT_EQ(run.playerLaps, 4);
  EXPECT_EQ(run.aiLaps, (std::vector<int>{2, 0}));
  EXPECT_EQ(run.falls, 2);
}

TEST(ProofReadRun, RefusesLinesThatAreNoRaceSummary) {
  const struct {
    const char* line;
    const char* error;
  } cases[] = {
      {"", "no summary line"},
      {"lapdash sim: scene 'N9' is missing", "no summary line"},
      {R"({"frame":1})", "no summary line"},
      {R"({"summary":{"frames":1}})", "not a race"},
      {R"({"summary":{"race":{"ended":true,"end":"none"}}})", "lacks a field"},
      {R"({"summary":{"race":{"ended":"yes","end":"none","runners":[]}}})", "lacks a field"},
      {R"({"summary":{"race":{"ended":true,"end":"none","runners":[{"laps":1}]}}})",
       "lacks a field"},
  };
  for (const auto& c : cases) {
    const RaceRun run = ReadRaceRun(c.line);
    EXPECT_FALSE(run.ok) << c.line;
    EXPECT_NE(run.error.find(c.error), std::string::npos) << c.line << " -> " << run.error;
  }
}

TEST(ProofTable, HasARowPerSeedWithBothRacesAndTheVerdict) {
  LevelProof proof = Level([](std::size_t i, SeedRuns& s) {
    if (i == 1) s.autopilot.winner = "Bar|Baz";  // a name must not break the table
    if (i == 2) {
      s.idle = RaceRun();
      s.idle.error = "the race exited with status 2";
    }
  });
  proof.seeds.resize(3);
  proof.seeds[0].autopilot.falls = 2;
  const std::string table = LevelReport(proof, Judge(proof));
  EXPECT_EQ(table.rfind("### N7\n", 0), 0u) << table;
  EXPECT_NE(table.find("| 0 | last elimination | 80.0 | Player | 4; 3 2 1 | 2 | player eliminated "
                       "| 20.0 | Blue | 0; 1 1 1 |"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("| 1 | player eliminated | 80.0 | Bar Baz |"), std::string::npos) << table;
  EXPECT_NE(table.find("| 2 | player eliminated | 80.0 | Blue | 0; 3 2 1 | 0 | the race exited "
                       "with status 2 | - | - | - |"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("\nN7: FAIL: seed 2: the race exited with status 2"), std::string::npos)
      << table;
  // A header, its rule and one row per seed: every row has the header's number of cells.
  std::size_t rows = 0;
  for (std::size_t at = table.find("\n|"); at != std::string::npos; at = table.find("\n|", at + 1))
    ++rows;
  EXPECT_EQ(rows, 2u + proof.seeds.size());
}

TEST(ProofTable, SummarisesEachLevelInOneRow) {
  const LevelProof good = Level();
  LevelProof late = Level([](std::size_t i, SeedRuns& s) {
    if (i == 4) s.autopilot.time = 120.25;
    if (i == 6) s.autopilot = Race(-1.0, false, {1, 1, 1});
  });
  late.level = "N8";
  const std::string table = SummaryTable({good, late}, {Judge(good), Judge(late)});
  EXPECT_NE(table.find("\n| N7 | 1 of 10 | 0 of 10 | 80.0 | pass |\n"), std::string::npos) << table;
  EXPECT_NE(table.find("\n| N8 | 1 of 10 | 0 of 10 | did not end | FAIL: the autopilot's race did "
                       "not end within 300 s (seeds 6) |\n"),
            std::string::npos)
      << table;
}

TEST(ProofSection, RewritesOnlyTheTextBetweenTheMarkers) {
  const std::string begin(kProofBegin), end(kProofEnd);
  const struct {
    std::string name;
    std::string document;
    std::string expected;
  } cases[] = {
      {"an empty document gets just the markers", "", begin + "\nNEW\n" + end + "\n"},
      {"a document without markers gets them at its end", "# Levels\ntext",
       "# Levels\ntext\n\n" + begin + "\nNEW\n" + end + "\n"},
      {"the old section goes, the rest stays",
       "# Levels\n\n" + begin + "\nold table\nold line\n" + end + "\n\n## After\n",
       "# Levels\n\n" + begin + "\nNEW\n" + end + "\n\n## After\n"},
      {"an empty section is replaced too", "a\n" + begin + "\n" + end + "\nb\n",
       "a\n" + begin + "\nNEW\n" + end + "\nb\n"},
      {"an end marker before the begin one does not count", end + "\nx\n" + begin + "\n",
       end + "\nx\n" + begin + "\n\n" + begin + "\nNEW\n" + end + "\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceProofSection(c.document, "NEW"), c.expected) << c.name;
    // Writing twice gives the same document.
    EXPECT_EQ(ReplaceProofSection(ReplaceProofSection(c.document, "NEW"), "NEW"), c.expected)
        << c.name;
  }
}

}  // namespace
}  // namespace lapdash::testing
