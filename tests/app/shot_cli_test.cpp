// `lapdash shot` as a player or a script runs it: a PNG of the asked size showing the scene,
// and one stderr line with status 2 for bad input. Runs under a private Xvfb when there is no
// display.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/render/xvfb_display.h"
#include "platform/res/image_file.h"
#include "sim_fixture.h"

namespace lapdash::testing {
namespace {

// Starts the lapdash executable through the shell and judges it by its exit status, its two
// streams and the PNG it leaves in the test's folder. Shot hands its arguments to Run, which puts
// the subcommand first and passes the list to the fixture's RunLapdash; the pictures are then read
// back and compared by pixel. The bad-input table goes through the same path, one test per row.
// The X display the tests draw on is set up in main, before any test runs.
const std::string kBoxes = LAPDASH_SOURCE_DIR "/tests/platform/render/fixtures/boxes.json";

class ShotCliTest : public SimTest {
 protected:
  // Runs lapdash shot ARGS; prefix goes before the command (environment changes).
  Outcome Shot(const std::vector<std::string>& args, const std::string& prefix = "") const {
    // The prefix is pasted straight in front of the quoted executable path, so a prefix that is
    // not empty must end with a space.
    return Run("shot", args, prefix);
  }
  // Runs lapdash SUBCOMMAND ARGS.
  Outcome Run(const std::string& subcommand, const std::vector<std::string>& args,
              const std::string& prefix = "") const {
    std::vector<std::string> all = {subcommand};
    all.insert(all.end(), args.begin(), args.end());
    return RunLapdash(all, prefix);
  }
};

TEST_F(ShotCliTest, WritesThePictureOfTheSceneAtTheAskedSize) {
  const Outcome outcome = Shot({kBoxes, "--at", "0.5", "--size", "200x320", "--out",
                                Path("boxes.png"), "--prefs", Path("prefs/prefs.json")});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  Image image;
  std::string error;
  ASSERT_TRUE(ReadPngFile(Path("boxes.png"), image, error)) << error;
  EXPECT_EQ(image.width, 200);
  EXPECT_EQ(image.height, 320);
  // The top row is the camera's background (0.2, 0.3, 0.5); the bottom row the grey floor
  // (nearly grey: the light is a little warm, the ambient a little blue).
  const std::uint8_t* top = &image.rgba[(100) * 4];
  EXPECT_NEAR(top[0], 51, 3);
  EXPECT_NEAR(top[1], 77, 3);
  EXPECT_NEAR(top[2], 128, 3);
  const std::uint8_t* bottom = &image.rgba[(319 * 200 + 100) * 4];
  EXPECT_NEAR(bottom[0], bottom[1], 12);
  EXPECT_NEAR(bottom[1], bottom[2], 12);
  EXPECT_GT(bottom[0], 90);
  EXPECT_EQ(PrefsFolderListing(), "") << "a shot saves nothing";
  EXPECT_EQ(outcome.err.find("sound:"), std::string::npos) << "a shot opens no sound device";
}

TEST_F(ShotCliTest, WithoutADisplayTheShotRendersTheSamePicture) {
  // The list ends with "--out" on purpose: each copy gets its own file name pushed behind it,
  // which becomes that option's value.
  const std::vector<std::string> args = {kBoxes, "--at", "0.2", "--size", "120x200", "--out"};
  std::vector<std::string> withX = args, withoutX = args;
  withX.push_back(Path("x.png"));
  withoutX.push_back(Path("none.png"));
  ASSERT_EQ(Shot(withX).status, 0);
  const Outcome outcome = Shot(withoutX, "env -u DISPLAY -u WAYLAND_DISPLAY ");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  Image a, b;
  std::string error;
  ASSERT_TRUE(ReadPngFile(Path("x.png"), a, error)) << error;
  ASSERT_TRUE(ReadPngFile(Path("none.png"), b, error)) << error;
  // Must stop the test on a mismatch, because the loop below uses the indexes of a to read b.
  ASSERT_EQ(a.rgba.size(), b.rgba.size());
  int differing = 0;
  // Counts bytes, not pixels, so one wrong pixel can add up to 4. The bytes are widened to int
  // before the subtraction, so 10 - 12 is -2 and its absolute value is within the allowed 2.
  for (std::size_t i = 0; i < a.rgba.size(); ++i)
    differing += std::abs(a.rgba[i] - b.rgba[i]) > 2 ? 1 : 0;
  EXPECT_EQ(differing, 0);
}

TEST_F(ShotCliTest, PlayWithAnUnreachableDisplaySaysSoInOneLineAndRunsHeadless) {
  const Outcome outcome =
      Run("play", {"--prefs", Path("prefs/prefs.json")}, "env -u WAYLAND_DISPLAY DISPLAY=:65000 ");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  ASSERT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 2) << outcome.out;
  EXPECT_EQ(outcome.out.rfind("lapdash: no display (cannot reach DISPLAY=:65000); ", 0), 0)
      << outcome.out;
  EXPECT_NE(outcome.out.find("{\"summary\":{\"frames\":300,"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.err.find("sound:"), std::string::npos) << "headless play stays silent";
}

// Windowed play on a machine whose sound does not start: one line says so, and the game runs
// on silent until it is asked to quit.
TEST_F(ShotCliTest, PlayWithoutASoundDeviceSaysSoInOneLineAndRunsSilent) {
  const Outcome outcome = Run("play", {"--prefs", Path("prefs/prefs.json"), "--backend", "off"},
                              "env SDL_AUDIODRIVER=no-such-driver XDG_CONFIG_HOME='" +
                                  Path("config") + "' timeout --preserve-status -s INT 2 ");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  std::vector<std::string> soundLines;
  std::istringstream lines(outcome.err);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("sound: ", 0) == 0) soundLines.push_back(line);
  ASSERT_EQ(soundLines.size(), 1u) << outcome.err;
  EXPECT_NE(soundLines[0].find("no-such-driver"), std::string::npos) << soundLines[0];
  EXPECT_NE(soundLines[0].find("; the game runs silent"), std::string::npos) << soundLines[0];
  EXPECT_NE(outcome.err.find("play: "), std::string::npos) << "the game ran: " << outcome.err;
}

struct BadShotCase {
  const char* name;
  std::vector<std::string> args;  // "{out}" is a writable PNG path
  const char* expected;           // a part of the one stderr line
};

class ShotCliBadInputTest : public ShotCliTest,
                            public ::testing::WithParamInterface<BadShotCase> {};

TEST_P(ShotCliBadInputTest, SaysWhatIsWrongInOneLineAndExitsWithTwo) {
  std::vector<std::string> args = GetParam().args;
  for (std::string& arg : args) {
    // Path depends on the running test's own folder, so the table holds a marker that is filled in
    // here. Only an argument that equals the marker as a whole is replaced.
    if (arg == "{out}") arg = Path("out.png");
  }
  const Outcome outcome = Shot(args);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
  EXPECT_NE(outcome.err.find(GetParam().expected), std::string::npos) << outcome.err;
  // ReadText gives "" for a missing file, so this holds when out.png was not created and also when
  // it is empty.
  EXPECT_TRUE(ReadText(Path("out.png")).empty()) << "no picture is written";
}

// The last argument turns a row's name into the test's name, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShotCliBadInputTest,
    ::testing::Values(
        BadShotCase{
            "SizeNotWxH", {kBoxes, "--at", "1", "--size", "big", "--out", "{out}"}, "--size"},
        BadShotCase{
            "SizeZero", {kBoxes, "--at", "1", "--size", "0x100", "--out", "{out}"}, "--size"},
        BadShotCase{"NegativeTime", {kBoxes, "--at", "-1", "--out", "{out}"}, "--at"},
        BadShotCase{
            "NegativeTap", {kBoxes, "--at", "1", "--tap-at", "-2", "--out", "{out}"}, "--tap-at"},
        BadShotCase{"NoOut", {kBoxes, "--at", "1"}, "--out"},
        BadShotCase{"TimeOutOfRange", {kBoxes, "--at", "1e300", "--out", "{out}"}, "--at"},
        BadShotCase{"NegativeSeed",
                    {kBoxes, "--at", "1", "--seed", "-1", "--out", "{out}"},
                    "--seed must be a whole number"},
        BadShotCase{"TapListWithEmptyItem",
                    {kBoxes, "--at", "1", "--tap-at", "1,,2", "--out", "{out}"},
                    "an empty item in '1,,2'"},
        BadShotCase{"FolderAsScene",
                    {LAPDASH_SOURCE_DIR "/tests", "--at", "1", "--out", "{out}"},
                    "it is a folder, not a scene file"},
        BadShotCase{"NoScene", {"NoSuchScene", "--at", "1", "--out", "{out}"}, "NoSuchScene"},
        BadShotCase{"OutInMissingFolder",
                    {kBoxes, "--at", "0", "--out", "/nonexistent/dir/x.png"},
                    "x.png"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lapdash::testing

// GoogleTest takes ownership of the environment object and runs its set-up before the first test,
// so it has to be registered before RUN_ALL_TESTS.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new lapdash::testing::XvfbDisplay);
  return RUN_ALL_TESTS();
}
