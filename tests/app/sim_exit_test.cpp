// The real lapdash executable on bad input: exit status 2, one line on stderr, no trace, and the
// preferences file untouched.
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sim_fixture.h"

namespace lapdash::testing {
namespace {

// A scene list of its own, so that the game's growing list does not change the expected lines.
const std::string kList = LAPDASH_SOURCE_DIR "/tests/app/fixtures/two_scenes.json";
// Compared byte for byte after a run, so even a rewrite with the same values but other spacing or
// no final newline would be noticed.
constexpr const char* kPrefsText = "{\"version\": 1, \"values\": {\"CurrentLevel\": 4}}\n";

class SimExitTest : public SimTest {
 protected:
  // The base set-up comes first because it creates the prefs folder; without the folder the stream
  // could not open the file and the write would be lost silently. The temporary stream closes at
  // the end of the statement, so the text is on disk before lapdash starts.
  void SetUp() override {
    SimTest::SetUp();
    std::ofstream(Path("prefs/prefs.json"), std::ios::binary) << kPrefsText;
  }

  // Runs lapdash with args; noDisplay runs it as on a machine without a screen, whatever the
  // developer's session has.
  Outcome Lapdash(const std::vector<std::string>& args, bool noDisplay = false) const {
    // Both variables are removed because either one can name a display. With noDisplay false the
    // child simply inherits the environment of the test process.
    return RunLapdash(args, noDisplay ? "env -u DISPLAY -u WAYLAND_DISPLAY " : "");
  }
};

// One row of the table: the arguments and the message they must produce. Both may hold the markers
// that Expand fills in, so the same path appears in the call and in the expected line.
struct BadRunCase {
  const char* name;
  std::vector<std::string> args;  // after "sim"; "{fx}" is the fixtures folder
  std::string expected;           // the whole stderr line, without its newline
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadRunCase. Without it a failing row would be shown as a dump of the struct's bytes.
void PrintTo(const BadRunCase& c, std::ostream* out) {
  *out << c.name;
}

// Replaces the markers anywhere in the text, not just when they are the whole of it:
// "{fx}/dangling.json" becomes the fixtures path followed by "/dangling.json". Text without a
// marker comes back unchanged.
std::string Expand(std::string text) {
  // The first pair names its type so that the element type of the list can be deduced; the second
  // can then be a bare braced pair.
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"{fx}", kFixtures}, {"{list}", kList}}) {
    // The search resumes where the replacement was put, so the inserted path is scanned too. The
    // loop ends only if that path does not contain the marker itself.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
      text.replace(at, from.size(), to);
  }
  return text;
}

// Several rows sit just past a limit. 18446744073709551616 is one more than the largest seed. 3600
// seconds and a step of 0.001 are each allowed, but together make 3600 / 0.001 = 3600000 frames,
// over the limit of 1000000. For the 100000-letter path the message is cut after 500 characters:
// "--watch " takes 8, leaving 492 letters before the dots. The row with two watch paths expects
// the second to be named, so the first must be accepted. A new row must keep single quotes out of
// its arguments, since RunLapdash wraps them in single quotes for the shell.
const BadRunCase kBadRuns[] = {
    {"MissingFile",
     {"/nonexistent/scene.json"},
     "lapdash sim: /nonexistent/scene.json: cannot read the file (no such file)"},
    {"MalformedJson",
     {"{fx}/malformed.json"},
     "lapdash sim: {fx}/malformed.json:4:5: malformed JSON: syntax error while parsing array - "
     "unexpected '{'; expected ']'"},
    {"UnknownComponentKind",
     {"{fx}/unknown_kind.json"},
     "lapdash sim: {fx}/unknown_kind.json: object 'Spinner' (id 1): field 'components[0].type': "
     "unknown component kind \"Spiner\""},
    {"UnknownField",
     {"{fx}/unknown_field.json"},
     "lapdash sim: {fx}/unknown_field.json: object 'Spinner' (id 1): field 'Spinner.speed': "
     "Spinner has no such field"},
    {"UnknownEnumerationValue",
     {"{fx}/unknown_enum.json"},
     "lapdash sim: {fx}/unknown_enum.json: object 'Spinner' (id 1): field 'Spinner.axis': "
     "unknown SpinAxis value \"W\""},
    {"WrongType",
     {"{fx}/wrong_type.json"},
     "lapdash sim: {fx}/wrong_type.json: object 'Blinker' (id 1): field 'Blinker.interval': "
     "expected a number, got a string"},
    {"DanglingReference",
     {"{fx}/dangling.json"},
     "lapdash sim: {fx}/dangling.json: object 'Blinker' (id 1): field 'Blinker.target': no "
     "object has id 2"},
    {"WatchUnknownObject",
     {"Dev", "--watch", "Nobody.Spinner.angle"},
     "lapdash sim: --watch Nobody.Spinner.angle: no object is named 'Nobody'"},
    {"WatchUnknownKind",
     {"Dev", "--watch", "Spinner.Spiner.angle"},
     "lapdash sim: --watch Spinner.Spiner.angle: unknown component kind \"Spiner\""},
    {"WatchKindNotOnObject",
     {"Dev", "--watch", "Spinner.Launcher.delay"},
     "lapdash sim: --watch Spinner.Launcher.delay: object 'Spinner' has no Launcher component"},
    {"WatchUnknownField",
     {"0", "--scenes", "{list}", "--watch", "Spinner.Spinner.angle", "Spinner.Spinner.speed"},
     "lapdash sim: --watch Spinner.Spinner.speed: Spinner has no field 'speed'"},
    {"WatchNotAPath",
     {"Dev", "--watch", "Spinner"},
     "lapdash sim: --watch Spinner: expected OBJECT.Component.field or OBJECT.active"},
    {"WatchPathOfAnySize",
     {"Dev", "--watch", std::string(100000, 'A')},
     "lapdash sim: --watch " + std::string(500 - 8, 'A') + "..."},
    {"SceneNameWithALineBreak",
     {"No\nwhere", "--scenes", "{list}"},
     "lapdash sim: no scene file or scene of the list is named 'No\\nwhere' ({list} has: Dev, "
     "DevRun)"},
    {"UnknownSceneName",
     {"Nowhere", "--scenes", "{list}"},
     "lapdash sim: no scene file or scene of the list is named 'Nowhere' ({list} has: Dev, "
     "DevRun)"},
    {"SceneIndexOutOfRange",
     {"5", "--scenes", "{list}"},
     "lapdash sim: scene index 5 is out of range: {list} has 2 scenes"},
    {"ZeroFrameTime",
     {"Dev", "--dt", "0"},
     "lapdash sim: --dt must be 0.0001 to 0.333333 seconds (got 0)"},
    {"FramesNotANumber",
     {"Dev", "--frames", "many"},
     "lapdash sim: --frames must be a whole number 0 to 1000000 (got 'many')"},
    {"FramesTooMany",
     {"Dev", "--frames", "99999999999999999999999"},
     "lapdash sim: --frames must be a whole number 0 to 1000000 (got '99999999999999999999999')"},
    {"SecondsOutOfRange",
     {"Dev", "--seconds", "1e300"},
     "lapdash sim: --seconds must be 0 to 3600 seconds (got 1e+300)"},
    {"SecondsNotANumber",
     {"Dev", "--seconds", "nan"},
     "lapdash sim: --seconds must be 0 to 3600 seconds (got nan)"},
    {"FrameTimeTooSmall",
     {"Dev", "--dt", "1e-300"},
     "lapdash sim: --dt must be 0.0001 to 0.333333 seconds (got 1e-300)"},
    {"SecondsOverFrameTimeTooManyFrames",
     {"Dev", "--seconds", "3600", "--dt", "0.001"},
     "lapdash sim: --seconds 3600 at --dt 0.001 is 3600000 frames, more than 1000000"},
    {"NegativeSeed",
     {"Dev", "--seed", "-1"},
     "lapdash sim: --seed must be a whole number 0 to 18446744073709551615 (got '-1')"},
    {"SeedTooLarge",
     {"Dev", "--seed", "18446744073709551616"},
     "lapdash sim: --seed must be a whole number 0 to 18446744073709551615 (got "
     "'18446744073709551616')"},
    {"FolderAsScene",
     {"{fx}"},
     "lapdash sim: {fx}: cannot read the file (it is a folder, not a scene file)"},
    {"TapListWithEmptyItem",
     {"Dev", "--tap-at", "1,,2"},
     "lapdash sim: --tap-at takes times T1,T2,... each 0 to 3600 seconds (got an empty item in "
     "'1,,2')"},
    {"TapTimeOutOfRange",
     {"Dev", "--tap-at", "1,7200"},
     "lapdash sim: --tap-at takes times T1,T2,... each 0 to 3600 seconds (got '7200')"},
    {"SizeNotWxH",
     {"Dev", "--size", "540x"},
     "lapdash sim: --size must be WIDTHxHEIGHT, each 1 to 8192 pixels (got '540x')"},
    {"PressAtNoTime",
     {"Dev", "--press-at", "Spinner"},
     "lapdash sim: --press-at takes T:PATH, T seconds 0 to 3600 (got 'Spinner')"},
    {"PressAtUnknownObject",
     {"Dev", "--press-at", "1:Nobody"},
     "lapdash sim: --press-at Nobody: no object is named 'Nobody'"},
    {"PressAtObjectThatIsNoControl",
     {"Dev", "--press-at", "1:Spinner"},
     "lapdash sim: --press-at Spinner: object 'Spinner' has no UiRect: it is not a UI control"},
    {"PointerAtOutsideTheWindow",
     {"Dev", "--pointer-at", "1:600,10"},
     "lapdash sim: --pointer-at 600,10 is outside the 540x960 window"},
    {"PointerAtNotAPoint",
     {"Dev", "--pointer-at", "1:5"},
     "lapdash sim: --pointer-at takes T:X,Y, T seconds 0 to 3600, X and Y window pixels (got "
     "'1:5')"},
    {"WatchMissingChild",
     {"Dev", "--watch", "Spinner/Nope.active"},
     "lapdash sim: --watch Spinner/Nope.active: 'Spinner' has no child named 'Nope'"},
};

// The first base brings the seeded preferences file and the launcher, the second the GetParam that
// TEST_P bodies use.
class BadRunTest : public SimExitTest, public ::testing::WithParamInterface<BadRunCase> {};

TEST_P(BadRunTest, ExitsWithTwoAndOneLineAndLeavesPrefsAlone) {
  const BadRunCase& c = GetParam();
  std::vector<std::string> args = {"sim"};
  for (const std::string& arg : c.args)
    args.push_back(Expand(arg));
  // The trace is asked for by name so that its absence can be checked at the end, and the
  // preferences option points the run at the seeded file in the test's folder.
  args.insert(args.end(), {"--prefs", Path("prefs/prefs.json"), "--trace", Path("trace.jsonl")});
  const Outcome outcome = Lapdash(args);
  EXPECT_EQ(outcome.status, 2);
  // Equality with one added newline checks the wording and also that nothing else, before or
  // after, was printed to stderr.
  EXPECT_EQ(outcome.err, Expand(c.expected) + "\n");
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(ReadText(Path("prefs/prefs.json")), kPrefsText);
  EXPECT_EQ(PrefsFolderListing(), "prefs.json") << "no temporary or kept-aside file either";
  // Stricter than an empty text from ReadText, which would also accept a trace file that was
  // created and left empty. Bad input has to be found before the trace is opened.
  EXPECT_FALSE(std::filesystem::exists(Path("trace.jsonl")));
}

// Row names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, BadRunTest, ::testing::ValuesIn(kBadRuns),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimExitTest, GoodRunWritesTheTraceFile) {
  const Outcome outcome =
      Lapdash({"sim", "Dev", "--frames", "3", "--watch", "Countdown.Countdown.text", "--trace",
               Path("trace.jsonl"), "--prefs", Path("prefs/prefs.json")});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "");
  const std::string trace = ReadText(Path("trace.jsonl"));
  // Three frame lines and the closing summary line make four.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 4);
  // Compared as text, not as parsed JSON, so the order of the keys and the form of the numbers are
  // fixed as well. The step is 1/60 second: time shows the digits of a float (0.016666668) and
  // realTime those of a double (0.016666666666666666). The watched text "3" is a string, hence its
  // quotes.
  EXPECT_EQ(trace.substr(0, trace.find('\n')),
            "{\"frame\":1,\"time\":0.016666668,\"realTime\":0.016666666666666666,"
            "\"timeScale\":0.0,\"tap\":false,\"watch\":{\"Countdown.Countdown.text\":\"3\"}}");
}

// Unlike the sim table, the rows carry the subcommand themselves and use no markers: kFixtures is
// joined in directly, as the table is built while the test runs.
TEST_F(SimExitTest, PlayRefusesBadInputInOneLineAndLeavesPrefsAlone) {
  const struct {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{"play", "--size", "0x960"},
       "lapdash play: --size must be WIDTHxHEIGHT, each 1 to 8192 pixels (got '0x960')"},
      {{"play", "--size", "540x960x"},
       "lapdash play: --size must be WIDTHxHEIGHT, each 1 to 8192 pixels (got '540x960x')"},
      {{"play", kFixtures},
       "lapdash play: " + kFixtures + ": cannot read the file (it is a folder, not a scene file)"},
  };
  // The rows share one test and one preferences file, so a row that altered the file would also
  // make the rows after it fail.
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--prefs", Path("prefs/prefs.json")});
    const Outcome outcome = Lapdash(args, /*noDisplay=*/true);
    // The expected line is added to the failure message because a bare status would not tell which
    // row failed.
    EXPECT_EQ(outcome.status, 2) << c.expected;
    EXPECT_EQ(outcome.err, c.expected + "\n");
    EXPECT_EQ(ReadText(Path("prefs/prefs.json")), kPrefsText);
    EXPECT_EQ(PrefsFolderListing(), "prefs.json");
  }
}

TEST_F(SimExitTest, PlayWithoutAWindowRunsTheSampleAndPrintsTheSummary) {
  // An empty argument list must behave like "play", so both go through the same checks.
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"play"}}) {
    const Outcome outcome = Lapdash(args, /*noDisplay=*/true);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // A match is possible only at position 0, so the notice has to be the first thing on stdout.
    EXPECT_EQ(outcome.out.rfind("lapdash: no display", 0), 0u) << "one line says why\n"
                                                               << outcome.out;
    // The comma after 300 keeps a longer number such as 3000 from matching, and the opening text
    // requires frames to be the first key of the summary.
    EXPECT_NE(outcome.out.find("{\"summary\":{\"frames\":300,"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("\"taps\":2,"), std::string::npos) << outcome.out;
  }
}

}  // namespace
}  // namespace lapdash::testing
