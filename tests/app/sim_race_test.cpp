// The dev race scene run headless from its countdown to its end panel: the outcome in the
// summary line, the progress keys it leaves, the end panel read through --watch, and the race
// screen's pause and resume controls pressed as a player would.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "app/sim_run.h"
#include "platform/res/resources.h"
#include "sim_fixture.h"

namespace lapdash::testing {
namespace {

constexpr const char* kStatus = "RaceScreen/EndGamePanel/Stage/Status.Text.text";
constexpr const char* kNext = "RaceScreen/EndGamePanel/Buttons/Next.active";
constexpr const char* kPanel = "RaceScreen/EndGamePanel.active";

class SimRaceTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    // The dev race stands at index 1 of its own list, so it counts as level 1 as a real level
    // does: the progress rules below compare "CurrentLevel" with that index.
    options.scene = "Race";
    options.sceneListFile = Resources::Root() + "/scenes/dev/race_first.json";
    options.seconds = 110.0;  // the countdown and a whole race, with time to spare
    options.prefsFile = Path("prefs/prefs.json");
    options.watches = {kStatus, kNext, kPanel};
  }

  void WritePrefs(int currentLevel, int played) {
    std::ofstream(options.prefsFile) << nlohmann::json{
        {"version", 1},
        {"values",
         {{"Nick", "Ada"},
          {"CurrentLevel", currentLevel},
          {"PlayedCurrentLevel", played}}}}.dump();
  }

  // Runs the sim; the last frame's watched values and the summary's race outcome.
  void Run() {
    std::ostringstream out, err;
    ASSERT_EQ(RunSim(options, out, err), 0) << err.str();
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) {
      auto json = nlohmann::json::parse(line);
      if (json.contains("summary")) {
        race = json["summary"]["race"];
      } else {
        frames.push_back(json);
      }
    }
    ASSERT_FALSE(frames.empty());
    last = frames.back()["watch"];
  }

  SimOptions options;
  std::vector<nlohmann::json> frames;
  nlohmann::json last;
  nlohmann::json race;
};

TEST_F(SimRaceTest, AWholeRaceReportsItsEndOrderEliminationsAndProgress) {
  WritePrefs(1, 0);
  Run();
  ASSERT_TRUE(race.is_object()) << "a race scene reports its outcome";
  EXPECT_TRUE(race["ended"].get<bool>());
  const std::string end = race["end"];
  EXPECT_TRUE(end == "last elimination" || end == "player eliminated" || end == "lapping") << end;

  const auto& order = race["order"];
  ASSERT_EQ(order.size(), 6u) << race.dump();
  std::set<std::string> names;
  for (const auto& name : order)
    names.insert(name.get<std::string>());
  EXPECT_EQ(names.size(), 6u) << "every runner once, no AI named like the player";
  EXPECT_EQ(names.count("Ada"), 1u);

  double previous = 0;
  for (const auto& e : race["eliminations"]) {
    EXPECT_EQ(names.count(e["name"].get<std::string>()), 1u) << e.dump();
    EXPECT_GE(e["time"].get<double>(), previous) << "in the order they happened";
    EXPECT_GT(e["time"].get<double>(), 0.0) << "nobody is out before the race runs";
    previous = e["time"];
  }
  if (end == "last elimination") {
    EXPECT_EQ(race["eliminations"].size(), 5u) << "totalLap 4: five out, one left";
  }

  // The result GameOver decided, the progress it wrote and the end panel agree.
  const bool won = race["player"] == "won";
  ASSERT_TRUE(won || race["player"] == "lost") << race.dump();
  if (end == "last elimination") {
    EXPECT_EQ(won, order[0] == "Ada") << "the winner is first";
  }
  EXPECT_EQ(race["progress"]["CurrentLevel"], 1);
  EXPECT_EQ(race["progress"]["PlayedCurrentLevel"], won ? 1 : 0);
  EXPECT_EQ(race["progress"]["Nick"], "Ada");
  EXPECT_EQ(last[kPanel], true);
  EXPECT_EQ(last[kStatus], won ? "You Must Win 2 More Times To Pass This Level" : "You Failed!");
  EXPECT_EQ(last[kNext], false);

  // What the summary says is what the preferences file keeps.
  const auto saved = nlohmann::json::parse(ReadText(options.prefsFile))["values"];
  EXPECT_EQ(saved["PlayedCurrentLevel"], race["progress"]["PlayedCurrentLevel"]);
}

// With the autopilot and --until-end the run stops in the frame the race ended, and the summary
// names every runner with its laps and falls, the winner and the end's game time.
TEST_F(SimRaceTest, UntilTheEndTheSummaryCountsEachRunnersLapsAndFalls) {
  WritePrefs(1, 0);
  options.autopilot = true;
  options.untilEnd = true;
  std::ostringstream out, err;
  ASSERT_EQ(RunSim(options, out, err), 0) << err.str();
  std::string line, lastLine;
  std::istringstream in(out.str());
  while (std::getline(in, line))
    lastLine = line;
  const auto summary = nlohmann::json::parse(lastLine)["summary"];
  race = summary["race"];
  ASSERT_TRUE(race["ended"].get<bool>()) << race.dump();

  // Stopped at the end: the end's time is the game time the run stopped at, the last
  // elimination's time at the latest.
  EXPECT_LT(summary["frames"].get<int>(), 110 * 60);
  EXPECT_DOUBLE_EQ(race["time"].get<double>(), summary["time"].get<double>());
  EXPECT_GE(race["time"].get<double>(), race["eliminations"].back()["time"].get<double>());

  const auto& runners = race["runners"];
  ASSERT_EQ(runners.size(), 6u) << race.dump();
  int players = 0, lapsSeen = 0;
  for (const auto& runner : runners) {
    players += runner["player"].get<bool>();
    if (runner["player"].get<bool>()) {
      EXPECT_EQ(runner["name"], "Ada");
    }
    EXPECT_EQ(runner["falls"], 0) << "nobody falls off the dev race's track: " << runner.dump();
    EXPECT_GE(runner["laps"].get<int>(), 0);
    lapsSeen = std::max(lapsSeen, runner["laps"].get<int>());
  }
  EXPECT_EQ(players, 1);
  EXPECT_GE(lapsSeen, 1) << "someone completed a lap before the race ended";
  if (race["player"] == "won") {
    EXPECT_EQ(race["winner"], "Ada");
  } else {
    EXPECT_EQ(race["winner"], race["order"][0]);
  }
}

TEST_F(SimRaceTest, ThirdWinPassesTheLevelFromGivenProgress) {
  WritePrefs(1, 2);
  Run();
  ASSERT_TRUE(race.is_object());
  if (race["player"] == "won") {
    EXPECT_EQ(race["progress"]["CurrentLevel"], 2);
    EXPECT_EQ(race["progress"]["PlayedCurrentLevel"], 0);
    EXPECT_EQ(last[kStatus], "You Have Passed This Level!");
    EXPECT_EQ(last[kNext], true);
  } else {
    EXPECT_EQ(race["progress"]["CurrentLevel"], 1);
    EXPECT_EQ(race["progress"]["PlayedCurrentLevel"], 0) << "a loss at two wins loses them";
    EXPECT_EQ(last[kStatus], "You Failed!");
  }
}

TEST_F(SimRaceTest, ThePauseControlStopsTheRaceAndResumeGoesOn) {
  WritePrefs(1, 0);
  options.seconds = 20.0;
  options.watches = {"Player.Transform.position", "RaceScreen/GamePaused.active"};
  // Game time stands still while paused, so both presses are due at once: they go one after
  // the other, a press (down, up) each.
  options.presses = {{10.0, "RaceScreen/InGame/Pause"},
                     {10.0, "RaceScreen/GamePaused/Card/Resume"}};
  Run();
  std::vector<const nlohmann::json*> paused;
  for (const auto& frame : frames) {
    if (frame["watch"]["RaceScreen/GamePaused.active"] == true) paused.push_back(&frame);
  }
  ASSERT_GE(paused.size(), 2u) << "the pause panel showed until the resume press";
  for (const auto* frame : paused) {
    EXPECT_EQ((*frame)["timeScale"], 0.0);
    EXPECT_EQ((*frame)["watch"]["Player.Transform.position"],
              (*paused.front())["watch"]["Player.Transform.position"])
        << "the runner stands still while paused";
  }
  EXPECT_EQ(frames.back()["timeScale"], 1.0) << "resumed";
  EXPECT_NE(frames.back()["watch"]["Player.Transform.position"],
            (*paused.back())["watch"]["Player.Transform.position"]);
}

}  // namespace
}  // namespace lapdash::testing
