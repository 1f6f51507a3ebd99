// Headless runs in-process: the trace is the same byte for byte for the same input, and shows
// the sample scene's routines, taps and delayed calls at work.
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/sim_run.h"
#include "app/trace_writer.h"
#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/prefs/prefs_store.h"
#include "platform/reflect/kind_builder.h"
#include "sim_fixture.h"

namespace lapdash::testing {
namespace {

class SimTraceTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    SetLogFile(Path("log.txt"));
    options.scene = kSampleScene;
    options.seconds = 5.0;
    options.tapTimes = {1.0, 2.0};
    options.prefsFile = Path("prefs/prefs.json");
    options.watches = {"Countdown.Countdown.text",   "Spinner.Spinner.angle",
                       "Launcher.Launcher.launches", "Launcher.Launcher.ignored",
                       "Launcher.Launcher.height",   "Light.Transform.position",
                       "Blinker.Blinker.lit",        "Blinker.Blinker.target"};
  }
  void TearDown() override {
    SetLogFile("");
    SimTest::TearDown();
  }

  // The trace of a run with options; fails the test when the run fails.
  std::string Run() {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunSim(options, out, err), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    return out.str();
  }

  static std::vector<nlohmann::json> Lines(const std::string& trace) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);)
      lines.push_back(nlohmann::json::parse(line));
    return lines;
  }

  SimOptions options;
};

TEST_F(SimTraceTest, SameInputGivesTheSameTraceByteForByte) {
  const std::string first = Run();
  EXPECT_EQ(Run(), first);
  options.traceFile = Path("trace.jsonl");
  EXPECT_EQ(Run(), "") << "with --trace nothing goes to the output stream";
  EXPECT_EQ(ReadText(options.traceFile), first);
}

TEST_F(SimTraceTest, SeedAndTapTimesChangeTheTrace) {
  const std::string base = Run();
  options.seed = 7;
  const std::string seeded = Run();
  EXPECT_NE(seeded, base) << "the launch height comes from the seeded generator";
  options.seed = 0;
  options.tapTimes = {1.25, 2.0};
  EXPECT_NE(Run(), base);
  options.tapTimes = {1.0, 2.0};
  EXPECT_EQ(Run(), base);
}

TEST_F(SimTraceTest, LinesShowFramesCountdownTapsAndTheDelayedLaunch) {
  const auto lines = Lines(Run());
  ASSERT_EQ(lines.size(), 301u) << "300 frames of 1/60 s, then the summary";
  int lastTapFrame = 0;
  int zeroScaleFrames = 0;
  for (std::size_t i = 0; i < 300; ++i) {
    const auto& line = lines[i];
    ASSERT_EQ(line["frame"], static_cast<int>(i) + 1);
    ASSERT_EQ(line["watch"].size(), options.watches.size());
    if (line["timeScale"] == 0.0) ++zeroScaleFrames;
    if (line["tap"] == true) lastTapFrame = line["frame"];
  }
  // The countdown freezes game time for 3 × 0.5 s of real time (frames 1 to 90); taps come at
  // game times 1 and 2, which are later in real time.
  EXPECT_EQ(zeroScaleFrames, 90);
  EXPECT_EQ(lines[89]["watch"]["Countdown.Countdown.text"], "1");
  EXPECT_EQ(lines[90]["watch"]["Countdown.Countdown.text"], "Go");
  EXPECT_GT(lastTapFrame, 150);
  // The second tap came while the launch was pending, so it was ignored; the launch fired once.
  const auto& end = lines[299]["watch"];
  EXPECT_EQ(end["Launcher.Launcher.launches"], 1);
  EXPECT_EQ(end["Launcher.Launcher.ignored"], 1);
  EXPECT_GE(end["Launcher.Launcher.height"].get<double>(), 1.0);
  EXPECT_EQ(end["Light.Transform.position"].size(), 3u);
  EXPECT_EQ(end["Blinker.Blinker.target"], "Light") << "a reference field traces its target's name";
  const auto& summary = lines[300]["summary"];
  EXPECT_EQ(summary["frames"], 300);
  EXPECT_EQ(summary["taps"], 2);
  EXPECT_EQ(summary["objects"], 8);
  EXPECT_EQ(summary["seed"], 0);
}

TEST(TraceNumberTest, ShortestTextThatReadsBack) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.1f, "0.1"},  // a float value prints as the float it is
      {0.1, "0.1"},
      {1.0, "1.0"},
      {-0.0, "-0.0"},
      {1.0 / 3.0, "0.3333333333333333"},
      {static_cast<double>(1.0f / 60.0f), "0.016666668"},
      {1e-5f, "1e-05"},
      {1e20, "1e+20"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatTraceNumber(c.value), c.text) << c.value;
  EXPECT_EQ(FormatTraceJson(nlohmann::json{{"b", {1, 2.5, "x\n"}}, {"a", nullptr}}),
            "{\"a\":null,\"b\":[1,2.5,\"x\\n\"]}");
}

// Writes a preference in Awake, so a run shows whether the store reached the file.
class PrefsWriter : public Component {
 public:
  void Awake() override { GetEngine().Prefs()->SetInt("SimRuns", 1); }
};

TEST_F(SimTraceTest, GoodRunFlushesPrefsAndBadWatchWritesNothing) {
  RegisterKind<PrefsWriter>("PrefsWriter");
  const std::string scene = Path("writer.json");
  std::ofstream(scene) << R"({"objects": [{"id": 1, "name": "W",
                              "components": [{"type": "PrefsWriter"}]}]})";
  options.scene = scene;
  options.watches = {"W.PrefsWriter.missing"};
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunSim(options, out, err), kExitBadInput);
  EXPECT_EQ(err.str(),
            "lapdash sim: --watch W.PrefsWriter.missing: PrefsWriter has no field "
            "'missing'\n");
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(PrefsFolderListing(), "") << "the value set in Awake was never flushed";

  options.watches.clear();
  options.frames = 2;
  options.seconds.reset();
  Run();
  PrefsStore store(options.prefsFile);
  store.Load();
  EXPECT_EQ(store.GetInt("SimRuns"), 1) << "Quit flushed the store at the end of the run";
}

TEST_F(SimTraceTest, WithoutPrefsOptionTheRunLeavesThePlayersFileAlone) {
  RegisterKind<PrefsWriter>("PrefsWriter");
  const std::string scene = Path("writer.json");
  std::ofstream(scene) << R"({"objects": [{"id": 1, "name": "W",
                              "components": [{"type": "PrefsWriter"}]}]})";
  // The player's store lives under XDG_DATA_HOME; point it into the test's folder.
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", Path("prefs").c_str(), 1);
  ASSERT_EQ(PrefsStore::DefaultPath(), Path("prefs") + "/lapdash/prefs.json");
  options.scene = scene;
  options.prefsFile.clear();
  options.watches.clear();
  options.frames = 2;
  options.seconds.reset();
  Run();
  EXPECT_EQ(PrefsFolderListing(), "") << "the run wrote a temporary store, not the player's";
  if (old) {
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
}  // namespace lapdash::testing
