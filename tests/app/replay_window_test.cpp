// A windowed `lapdash play --record` on the real clock, with real pointer clicks, a resize and a
// Space key sent to its window, replayed headless and in a window: both replays write the trace the
// played run wrote, byte for byte. Runs under a private Xvfb when there is no display.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/render/xvfb_display.h"
#include "sim_fixture.h"

extern char** environ;

namespace lapdash::testing {
namespace {

class ReplayWindowTest : public SimTest {
 protected:
  // Starts lapdash with args in the background; its process id.
  pid_t Start(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {LAPDASH_EXE, "--log", Path("log.txt")};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, LAPDASH_EXE, nullptr, nullptr, argv.data(), environ), 0);
    return pid;
  }

  static int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Runs a shell command; whether it succeeded.
  static bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }
};

TEST_F(ReplayWindowTest, APlayedRunReplaysToItsOwnTraceHeadlessAndInAWindow) {
  std::ofstream(Path("prefs/prefs.json"))
      << R"({"version": 1, "values": {"Nick": "Ada", "CurrentLevel": 2}})";
  const pid_t play =
      Start({"play", "Race", "--size", "360x640", "--prefs", Path("prefs/prefs.json"), "--record",
             Path("run.replay"), "--trace", Path("played.jsonl")});
  ASSERT_GT(play, 0);
  const bool canSend = Shell("command -v xdotool >/dev/null");
  if (canSend) {
    // The window of the process, then a click off the controls, a resize, another click and a
    // Space key, as a player.
    const std::string window = "$(timeout 20 xdotool search --sync --onlyvisible --pid " +
                               std::to_string(play) + " | head -n 1)";
    EXPECT_TRUE(Shell(
        "w=" + window +
        " && [ -n \"$w\" ] && sleep 1 && xdotool mousemove --window "
        "$w 180 400 click 1 && sleep 0.2 && xdotool windowsize --sync $w 400 700 && sleep 0.3 "
        "&& xdotool mousemove --window $w 200 300 click 1 && xdotool key --window "
        "$w space"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  } else {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::cerr << "xdotool is missing (scripts/setup.sh installs it): the played run gets no "
                 "input\n";
  }
  kill(play, SIGTERM);  // the window's quit event: the run ends as when it is closed
  ASSERT_EQ(Wait(play), 0) << ReadText(Path("log.txt"));

  const std::string prefsAfterPlay = ReadText(Path("prefs/prefs.json"));
  const std::string played = ReadText(Path("played.jsonl"));
  const std::string recording = ReadText(Path("run.replay"));
  ASSERT_NE(played.find("\"summary\""), std::string::npos) << played.substr(0, 400);
  ASSERT_NE(recording.find("\"end\""), std::string::npos);
  if (canSend) {
    EXPECT_NE(recording.find("\"pointerDown\":true"), std::string::npos);
    EXPECT_NE(recording.find("\"keysDown\":[\"Space\"]"), std::string::npos);
    EXPECT_NE(recording.find("\"size\":[400,700]"), std::string::npos) << "the resize";
  }

  const pid_t headless =
      Start({"replay", Path("run.replay"), "--headless", "--trace", Path("headless.jsonl")});
  ASSERT_EQ(Wait(headless), 0) << ReadText(Path("log.txt"));
  EXPECT_EQ(ReadText(Path("headless.jsonl")), played);

  const pid_t windowed = Start({"replay", Path("run.replay"), "--trace", Path("windowed.jsonl")});
  ASSERT_EQ(Wait(windowed), 0) << ReadText(Path("log.txt"));
  EXPECT_EQ(ReadText(Path("windowed.jsonl")), played);

  // Neither replay wrote the player's preferences.
  EXPECT_EQ(PrefsFolderListing(), "prefs.json");
  EXPECT_EQ(ReadText(Path("prefs/prefs.json")), prefsAfterPlay);
}

}  // namespace
}  // namespace lapdash::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new lapdash::testing::XvfbDisplay);
  return RUN_ALL_TESTS();
}
