// Recorded runs played again: a headless replay of a recorded sim writes the sim's trace byte for
// byte (the dev race, the Playground, UI presses, saved preferences); a replay whose file was
// changed says it parted from the recording; bad replay files are one error line each.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/replay_file.h"
#include "app/replay_run.h"
#include "app/sim_run.h"
#include "sim_fixture.h"

namespace lapdash::testing {
namespace {

class ReplayTest : public SimTest {
 protected:
  // Records options into a replay file and its trace; false when the sim failed.
  void Record(SimOptions options) {
    options.recordFile = Path("run.replay");
    options.traceFile = Path("recorded.jsonl");
    std::ostringstream out, err;
    ASSERT_EQ(RunSim(options, out, err), 0) << err.str();
  }

  // Replays the recording headless into replayed.jsonl; its status, err in replayErr.
  int Replay() {
    ReplayOptions options;
    options.file = Path("run.replay");
    options.headless = true;
    options.traceFile = Path("replayed.jsonl");
    std::ostringstream out, err;
    const int status = RunReplay(options, out, err);
    replayErr = err.str();
    return status;
  }

  // The summary line's values of a trace file.
  nlohmann::json Summary(const std::string& file) const {
    std::istringstream in(ReadText(Path(file)));
    nlohmann::json summary;
    for (std::string line; std::getline(in, line);) {
      auto json = nlohmann::json::parse(line);
      if (json.contains("summary")) summary = json["summary"];
    }
    return summary;
  }

  std::string replayErr;
};

// Parameters print as their names.
template <typename T>
void PrintCase(const T& c, std::ostream* os) {
  *os << c.name;
}

struct RoundTrip {
  const char* name;
  const char* scene;
  double seconds;
  double dt;
  std::uint64_t seed;
  std::vector<double> taps;
  std::vector<PressOption> presses;
  std::vector<std::string> watches;
  bool summaryOnly;
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
  PrintCase(c, os);
}

class ReplayRoundTripTest : public ReplayTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(ReplayRoundTripTest, TheReplayWritesTheRecordedRunsTraceByteForByte) {
  const RoundTrip& c = GetParam();
  SimOptions options;
  options.scene = c.scene;
  options.seconds = c.seconds;
  options.dt = c.dt;
  options.seed = c.seed;
  options.tapTimes = c.taps;
  options.presses = c.presses;
  options.watches = c.watches;
  options.summaryOnly = c.summaryOnly;
  ASSERT_NO_FATAL_FAILURE(Record(options));
  ASSERT_EQ(Replay(), 0) << replayErr;
  const std::string recorded = ReadText(Path("recorded.jsonl"));
  ASSERT_FALSE(recorded.empty());
  EXPECT_EQ(ReadText(Path("replayed.jsonl")), recorded);
  // The input reached the game: the taps (and presses) are in the summary of both.
  const nlohmann::json summary = Summary("recorded.jsonl");
  EXPECT_EQ(summary["taps"], c.taps.size() + c.presses.size()) << summary.dump();
  EXPECT_EQ(summary["seed"], c.seed);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ReplayRoundTripTest,
    ::testing::Values(RoundTrip{"DevRaceWithJumps",
                                "Race",
                                30.0,
                                1.0 / 60.0,
                                7,
                                {4.0, 5.0, 6.2, 8.0, 9.0},
                                {},
                                {"Player.Transform.position", "Player/RunnerModel.Animator.state"},
                                false},
                      RoundTrip{"PlaygroundTapsAndAPointerPress",
                                "Playground",
                                8.0,
                                1.0 / 45.0,
                                12345678901234567890ull,
                                {1.0, 1.02, 2.0, 3.5},
                                {{2.5, "", 100.0f, 200.0f}},
                                {"Player.Transform.position"},
                                false},
                      // Pause and resume are UI presses, not taps: the summary counts none of them.
                      RoundTrip{
                          "DevRaceSummaryOnly", "Race", 12.0, 1.0 / 30.0, 3, {5.0}, {}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReplayTest, UiPressesReplayAsThePointerTheyWere) {
  SimOptions options;
  options.scene = "Race";
  options.seconds = 14.0;
  options.watches = {"Player.Transform.position", "RaceScreen/GamePaused.active"};
  options.presses = {{10.0, "RaceScreen/InGame/Pause"},
                     {10.0, "RaceScreen/GamePaused/Card/Resume"}};
  ASSERT_NO_FATAL_FAILURE(Record(options));
  ASSERT_EQ(Replay(), 0) << replayErr;
  const std::string recorded = ReadText(Path("recorded.jsonl"));
  EXPECT_NE(recorded.find("\"RaceScreen/GamePaused.active\":true"), std::string::npos)
      << "the pause press showed the panel";
  EXPECT_EQ(ReadText(Path("replayed.jsonl")), recorded);
}

TEST_F(ReplayTest, TheReplayStartsFromTheRecordedPreferencesAndNeverWritesThem) {
  const std::string prefs = Path("prefs/prefs.json");
  std::ofstream(prefs) << R"({"version": 1, "values": {"Nick": "Ada", "CurrentLevel": 3}})";
  SimOptions options;
  options.scene = "Race";
  options.seconds = 6.0;
  options.tapTimes = {4.5};
  options.prefsFile = prefs;
  ASSERT_NO_FATAL_FAILURE(Record(options));
  // The player's store moves on after the recording; the replay keeps to what the run found.
  const std::string later = R"({"version": 1, "values": {"Nick": "Bob", "CurrentLevel": 9}})";
  std::ofstream(prefs, std::ios::trunc) << later;
  ASSERT_EQ(Replay(), 0) << replayErr;
  EXPECT_EQ(ReadText(Path("replayed.jsonl")), ReadText(Path("recorded.jsonl")));
  EXPECT_EQ(Summary("replayed.jsonl")["race"]["progress"]["Nick"], "Ada");
  EXPECT_EQ(ReadText(prefs), later);
}

TEST_F(ReplayTest, ARecordingOfASceneFileReplaysFromAnotherFolder) {
  const Outcome recorded =
      RunLapdash({"sim", "assets/scenes/dev/sample.json", "--seconds", "4", "--tap-at", "1,2",
                  "--watch", "Launcher.Launcher.launches", "--record", Path("run.replay"),
                  "--trace", Path("recorded.jsonl")},
                 "cd '" LAPDASH_SOURCE_DIR "' && ");
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  const Outcome replayed =
      RunLapdash({"replay", Path("run.replay"), "--headless", "--trace", Path("replayed.jsonl")},
                 "cd '" + Path("prefs") + "' && ");
  ASSERT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_EQ(ReadText(Path("replayed.jsonl")), ReadText(Path("recorded.jsonl")));
  EXPECT_EQ(Summary("replayed.jsonl")["taps"], 2);
}

TEST_F(ReplayTest, ARecordedStoreThatWasNoStoreReplaysAndLeavesNothingBehind) {
  const std::string prefs = Path("prefs/prefs.json");
  std::ofstream(prefs) << "{\"version\": 1, \"values\": [";
  SimOptions options;
  options.scene = "Race";
  options.seconds = 2.0;
  options.prefsFile = prefs;
  ASSERT_NO_FATAL_FAILURE(Record(options));
  ASSERT_EQ(Replay(), 0) << replayErr;
  EXPECT_EQ(ReadText(Path("replayed.jsonl")), ReadText(Path("recorded.jsonl")));
  // The replay's store moved the bad text aside as the player's store would; neither stays.
  const std::string mine = "lapdash_replay_prefs_" + std::to_string(getpid()) + "_";
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
    EXPECT_NE(entry.path().filename().string().rfind(mine, 0), 0u) << entry.path();
  }
}

// A replay file changed after the recording: the run that replays is another one, and the
// replay says where it parted.
struct Change {
  const char* name;
  std::string (*apply)(const std::string& file);
  const char* expected;
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

void PrintTo(const Change& c, std::ostream* os) {
  PrintCase(c, os);
}

class ReplayPartingTest : public ReplayTest, public ::testing::WithParamInterface<Change> {};

TEST_P(ReplayPartingTest, AChangedRecordingPartsFromItsRunInOneLine) {
  SimOptions options;
  options.scene = "Race";
  options.seconds = 8.0;
  options.tapTimes = {4.5, 6.0};
  ASSERT_NO_FATAL_FAILURE(Record(options));
  const std::string file = ReadText(Path("run.replay"));
  const std::string changed = GetParam().apply(file);
  ASSERT_NE(changed, file);
  std::ofstream(Path("run.replay"), std::ios::trunc) << changed;
  EXPECT_EQ(Replay(), 1);
  EXPECT_NE(replayErr.find("parted from the recording"), std::string::npos) << replayErr;
  EXPECT_NE(replayErr.find(GetParam().expected), std::string::npos) << replayErr;
  EXPECT_EQ(std::count(replayErr.begin(), replayErr.end(), '\n'), 1) << replayErr;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ReplayPartingTest,
    ::testing::Values(Change{"ATapDropped",
                             [](const std::string& f) {
                               return Replace(f, R"("keysDown":["Space"],"keysHeld":["Space"])",
                                              R"("keysDown":[],"keysHeld":[])");
                             },
                             "taps"},
                      Change{"ASlowerFrame",
                             [](const std::string& f) {
                               return Replace(f, R"({"dt":0.016666666666666666,"frames")",
                                              R"({"dt":0.02,"frames")");
                             },
                             "game time"},
                      Change{"AnotherScene",
                             [](const std::string& f) {
                               // One frame more, after which the recording claims another scene was
                               // active.
                               std::string text =
                                   Replace(f, "\n{\"dt\"", "\n{\"dt\":0.0,\"scene\":4}\n{\"dt\"");
                               return Replace(text, R"({"end":{"frames":480,)",
                                              R"({"end":{"frames":481,)");
                             },
                             "scene 4"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The reader ----

const std::string kHeader =
    R"({"lapdashReplay":1,"command":"sim","scene":"Race","seed":0,"size":[540,960]})";
const std::string kInput =
    R"("input":{"keysDown":["Space"],"keysHeld":["Space"],"pointerDown":false,"pointerHeld":false,"pointerUp":false,"x":1.5,"y":2.0,"text":""})";

TEST(ReplayFileTest, AGoodFileReadsToItsStepsAndACutOneToItsFrames) {
  Replay replay;
  std::string error;
  const std::string text = kHeader + "\n" + R"({"dt":0.5,"frames":3})" + "\n" + R"({"dt":0.25,)" +
                           kInput + R"(,"size":[600,800],"scene":2})" + "\n" +
                           R"({"end":{"frames":4,"taps":1,"time":1.75}})" + "\n";
  ASSERT_TRUE(ParseReplayText("r", text, replay, error)) << error;
  EXPECT_EQ(replay.frames, 4);
  ASSERT_EQ(replay.steps.size(), 2u);
  EXPECT_EQ(replay.steps[0].frames, 3);
  ASSERT_TRUE(replay.steps[1].input);
  EXPECT_EQ(replay.steps[1].input->keysDown, 1u << static_cast<int>(Key::Space));
  EXPECT_EQ(replay.steps[1].input->pointerX, 1.5f);
  EXPECT_EQ(replay.steps[1].width, 600);
  EXPECT_EQ(replay.steps[1].scene, 2);
  ASSERT_TRUE(replay.end);
  EXPECT_EQ(replay.end->taps, 1);

  // What a crash leaves: no end line, and the last line may lack its line break.
  ASSERT_TRUE(ParseReplayText("r", kHeader + "\n" + R"({"dt":0.5,"frames":3})", replay, error))
      << error;
  EXPECT_FALSE(replay.end);
  EXPECT_EQ(replay.frames, 3);
}

// The autopilot's taps come from the race itself, not from the input source: the replay turns
// it on again and gets the same run.
TEST_F(ReplayTest, AnAutopilotRaceReplaysWithTheAutopilot) {
  SimOptions options;
  options.scene = "N1";
  options.seconds = 40.0;
  options.seed = 4;
  options.autopilot = true;
  options.watches = {"Player.Transform.position"};
  ASSERT_NO_FATAL_FAILURE(Record(options));
  ASSERT_EQ(Replay(), 0) << replayErr;
  const std::string recorded = ReadText(Path("recorded.jsonl"));
  EXPECT_EQ(ReadText(Path("replayed.jsonl")), recorded);
  EXPECT_GT(Summary("recorded.jsonl")["taps"].get<int>(), 0);
}

// The demo goes on from race to race by itself (real seconds after the end panel): its replay
// goes on at the same frames.
TEST_F(ReplayTest, ADemoReplaysFromRaceToRace) {
  SimOptions options;
  options.scene = "N1";
  options.seconds = 130.0;  // three wins pass level 1 (about 37 s a race), then level 2 loads
  options.seed = 2;
  options.demo = true;
  options.summaryOnly = true;
  ASSERT_NO_FATAL_FAILURE(Record(options));
  ASSERT_EQ(Replay(), 0) << replayErr;
  EXPECT_EQ(ReadText(Path("replayed.jsonl")), ReadText(Path("recorded.jsonl")));
  lapdash::Replay replay;
  std::string error;
  ASSERT_TRUE(ReadReplayFile(Path("run.replay"), replay, error)) << error;
  EXPECT_TRUE(replay.header.demo);
  // The recording changed scenes: the demo went on by itself to the next level.
  const bool wentOn = std::any_of(replay.steps.begin(), replay.steps.end(),
                                  [](const ReplayStep& step) { return step.scene.has_value(); });
  EXPECT_TRUE(wentOn);
}

TEST(ReplayFileTest, WrittenLinesReadBackToTheSameValues) {
  ReplayHeader header;
  header.command = "play";
  header.scene = "assets/scenes/dev/race.json";
  header.seed = 18446744073709551615ull;
  header.prefs = R"({"version": 1, "values": {"Nick": "\u00c7a\"ğ"}})";
  header.watch = {"Player.Transform.position"};
  header.autopilot = true;
  ReplayStep step;
  step.dt = 0.1 + 0.2;  // not a float, and not a short decimal
  InputState input;
  input.keysHeld = 0b1010;
  input.pointerHeld = true;
  input.pointerX = 0.1f;
  input.pointerY = -3.25f;
  input.textTyped = "né\"";
  step.input = input;
  const std::string text = ReplayHeaderLine(header) + ReplayStepLine(step) +
                           ReplayEndLine(ReplayEnd{1, 0, 0.30000000000000004});
  Replay replay;
  std::string error;
  ASSERT_TRUE(ParseReplayText("r", text, replay, error)) << error;
  EXPECT_EQ(replay.header.seed, header.seed);
  EXPECT_EQ(replay.header.prefs, header.prefs);
  EXPECT_EQ(replay.header.watch, header.watch);
  EXPECT_EQ(replay.header.command, "play");
  EXPECT_TRUE(replay.header.autopilot);
  ASSERT_EQ(replay.steps.size(), 1u);
  EXPECT_EQ(replay.steps[0].dt, step.dt);
  EXPECT_EQ(replay.steps[0].input, input);
  EXPECT_EQ(replay.end->time, 0.30000000000000004);
}

struct BadFile {
  const char* name;
  std::string text;
  const char* expected;
};

void PrintTo(const BadFile& c, std::ostream* os) {
  PrintCase(c, os);
}

class ReplayBadFileTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(ReplayBadFileTest, IsOneErrorLineNamingTheFile) {
  Replay replay;
  replay.frames = 77;  // a refused file leaves what was there
  std::string error;
  EXPECT_FALSE(ParseReplayText("my.replay", GetParam().text, replay, error));
  EXPECT_EQ(replay.frames, 77);
  EXPECT_EQ(error.rfind("my.replay", 0), 0u) << error;
  EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  EXPECT_LE(error.size(), 1024u);
}

std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  return text;
}

std::string WithHeaderKey(const std::string& pair) {
  return kHeader.substr(0, kHeader.size() - 1) + "," + pair + "}";
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReplayBadFileTest,
    ::testing::Values(
        BadFile{"Empty", "", "the file is empty"},
        BadFile{"NotJson", "{\"lapdashReplay\":", "my.replay:1:18: malformed JSON"},
        BadFile{"NotAnObject", "[1,2]\n", "must be a JSON object"},
        BadFile{"NoVersion", R"({"command":"sim"})", "not a replay's header"},
        BadFile{"AnotherVersion", R"({"lapdashReplay":2})", "replay version 2"},
        BadFile{"UnknownHeaderKey", WithHeaderKey(R"("speed":2)"), "unknown key 'speed'"},
        BadFile{"NoScene", R"({"lapdashReplay":1,"command":"sim","seed":0,"size":[1,1]})",
                "no 'scene'"},
        BadFile{"ShotCommand",
                R"({"lapdashReplay":1,"command":"shot","scene":"a","seed":0,"size":[1,1]})",
                "\"sim\" or \"play\""},
        BadFile{"ControlCharacterInScene",
                R"({"lapdashReplay":1,"command":"sim","scene":"a\nb","seed":0,"size":[1,1]})",
                "control character"},
        BadFile{"NegativeSeed",
                R"({"lapdashReplay":1,"command":"sim","scene":"a","seed":-1,"size":[1,1]})",
                "'seed'"},
        BadFile{"ZeroWidth",
                R"({"lapdashReplay":1,"command":"sim","scene":"a","seed":0,"size":[0,960]})",
                "'size' must be a whole number 1 to 8192"},
        BadFile{"SizeOfOne",
                R"({"lapdashReplay":1,"command":"sim","scene":"a","seed":0,"size":[5]})",
                "[WIDTH, HEIGHT]"},
        BadFile{"PrefsNotText", WithHeaderKey(R"("prefs":{"version":1})"),
                "'prefs' must be a string"},
        BadFile{"TooDeep",
                WithHeaderKey("\"watch\":" + std::string(80, '[') + std::string(80, ']')),
                "nest more than 64"},
        BadFile{"StepWithoutDt", Lines({kHeader, R"({"frames":2})"}),
                "my.replay:2: a frame line has no 'dt'"},
        BadFile{"NegativeDt", Lines({kHeader, R"({"dt":-0.1})"}), "'dt' must be 0 to 3600"},
        BadFile{"DtAsText", Lines({kHeader, R"({"dt":"fast"})"}), "'dt' must be a number"},
        BadFile{"HugeNumber", Lines({kHeader, R"({"dt":1e400})"}), "malformed JSON"},
        BadFile{"ZeroFrames", Lines({kHeader, R"({"dt":0.1,"frames":0})"}),
                "'frames' must be a whole number 1"},
        BadFile{"InputOnManyFrames", Lines({kHeader, R"({"dt":0.1,"frames":2,)" + kInput + "}"}),
                "is one frame"},
        BadFile{
            "InputWithoutPointerPlace",
            Lines(
                {kHeader,
                 R"({"dt":0.1,"input":{"keysDown":[],"keysHeld":[],"pointerDown":false,"pointerHeld":false,"pointerUp":false,"y":0,"text":""}})"}),
            "'input' has no 'x'"},
        BadFile{
            "UnknownKey",
            Lines(
                {kHeader,
                 R"({"dt":0.1,"input":{"keysDown":["Shift"],"keysHeld":[],"pointerDown":false,"pointerHeld":false,"pointerUp":false,"x":0,"y":0,"text":""}})"}),
            "unknown key: \"Shift\""},
        BadFile{
            "LongText",
            Lines(
                {kHeader,
                 R"({"dt":0.1,"input":{"keysDown":[],"keysHeld":[],"pointerDown":false,"pointerHeld":false,"pointerUp":false,"x":0,"y":0,"text":")" +
                     std::string(1025, 'a') + "\"}}"}),
            "'text' is longer than 1024 bytes"},
        BadFile{
            "TooManyFrames",
            Lines({kHeader, R"({"dt":0.1,"frames":6000000})", R"({"dt":0.1,"frames":6000000})"}),
            "more than 10000000 frames"},
        BadFile{"EndCountsOtherFrames",
                Lines({kHeader, R"({"dt":0.1,"frames":3})",
                       R"({"end":{"frames":4,"taps":0,"time":0.3}})"}),
                "counts 4 frames, but the file holds 3"},
        BadFile{"LineAfterTheEnd",
                Lines({kHeader, R"({"end":{"frames":0,"taps":0,"time":0}})", R"({"dt":0.1})"}),
                "my.replay:3: a line after the end line"},
        BadFile{"EmptyLineBetween", kHeader + "\n\n" + R"({"dt":0.1})", "my.replay:2: empty line"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReplayTest, AMissingFileIsOneLineAndStatusTwo) {
  ReplayOptions options;
  options.file = Path("nothing.replay");
  options.headless = true;
  options.traceFile = Path("trace.jsonl");
  std::ostringstream out, err;
  EXPECT_EQ(RunReplay(options, out, err), kExitBadInput);
  EXPECT_EQ(err.str(),
            "lapdash replay: " + options.file + ": cannot read the file (no such file)\n");
  EXPECT_FALSE(std::filesystem::exists(options.traceFile)) << "no trace of a run that never ran";
}

}  // namespace
}  // namespace lapdash::testing
