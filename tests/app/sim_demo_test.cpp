// The demo headless (`sim --demo`): each race goes on to the next after its end, to the next
// level once the level is passed; the autopilot alone stops at the end panel.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "sim_fixture.h"

namespace lapdash::testing {
namespace {

class SimDemoTest : public SimTest {
 protected:
  // Runs level 1 for seconds with flag from a store holding wins; the log's text.
  std::string RunLevel1(const std::string& flag, int wins, double seconds) {
    std::ofstream(Path("prefs/prefs.json"))
        << R"({"version": 1, "values": {"Nick": "Ada", "CurrentLevel": 1, "PlayedCurrentLevel": )"
        << wins << "}}";
    std::filesystem::remove(Path("log.txt"));  // the log is appended to
    const Outcome outcome = RunLapdash({"sim", "1", flag, "--seconds", std::to_string(seconds),
                                        "--summary", "--prefs", Path("prefs/prefs.json")});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return ReadText(Path("log.txt"));
  }
  static int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++n;
    return n;
  }
};

TEST_F(SimDemoTest, TheDemoGoesOnFromRaceToRaceAndToTheNextLevelOnceItIsPassed) {
  // Two wins stored: the first race passes level 1 (the autopilot wins it), the demo goes on to
  // level 2, whose race starts.
  const std::string log = RunLevel1("--demo", 2, 60);
  EXPECT_EQ(Count(log, "demo: racing scene 1\n"), 1) << log;
  EXPECT_EQ(Count(log, "demo: the race is over; on to the next race"), 1) << log;
  EXPECT_EQ(Count(log, "demo: racing scene 2\n"), 1) << log;
  EXPECT_NE(ReadText(Path("prefs/prefs.json")).find("\"CurrentLevel\": 2"), std::string::npos)
      << ReadText(Path("prefs/prefs.json"));
}

TEST_F(SimDemoTest, TheDemoReplaysALevelNotYetPassedAndTheAutopilotAloneStopsAtTheEnd) {
  struct Case {
    const char* flag;
    int raceEnds;  // in 80 s: a race takes about 30 s, the demo waits 4 s and counts down 3 s
  };
  for (const Case c : {Case{"--demo", 2}, Case{"--autopilot", 1}}) {
    const std::string log = RunLevel1(c.flag, 0, 80);
    EXPECT_EQ(Count(log, "Oyun bitti"), c.raceEnds) << c.flag << "\n" << log;
    EXPECT_EQ(Count(log, "demo: racing scene 2"), 0) << c.flag << "\n" << log;
  }
}

}  // namespace
}  // namespace lapdash::testing
