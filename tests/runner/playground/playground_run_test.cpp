// The playground scene run headless with scripted taps, the way `lapdash sim` runs it: the trace
// shows the player's runner meeting every piece of the loop in order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/sim_run.h"
#include "platform/anim/anim_register.h"
#include "platform/math/vector3.h"
#include "runner/runner_look.h"
#include "runner/runner_register.h"

namespace lapdash::testing {
namespace {

const std::string kPlayground = LAPDASH_SOURCE_DIR "/assets/scenes/dev/playground.json";

// One traced frame of the run.
struct Frame {
  double time = 0;
  bool tap = false;
  Vector3 position;
  Vector3 euler;
  float verticalVelocity = 0;
  std::map<std::string, bool> flags;  // the watched bool fields by their last name part
};

const std::vector<std::string> kFlagWatches = {"Player.PlayerController.insideOfPool",
                                               "Player.PlayerController.holdingToLadder",
                                               "Player.PlayerController.hanged",
                                               "Player.PlayerController.holdingToRope",
                                               "Player.PlayerController.sliding",
                                               "Player.PlayerController.superJumpEnable",
                                               "Player.PlayerController.stopMoveWithController",
                                               "Roller.Roller.startRolling",
                                               "ZipLine.ZipLine.startMoving"};

Vector3 ReadVector(const nlohmann::json& v) {
  return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
}

// The playground without its AI runners, written to folder: the player's scripted lap is run
// alone, so that no AI runner walks into it.
std::string PlaygroundAlone(const std::filesystem::path& folder) {
  std::ifstream in(kPlayground);
  nlohmann::json scene = nlohmann::json::parse(in);
  auto& objects = scene["objects"];
  objects.erase(std::remove_if(objects.begin(), objects.end(),
                               [](const nlohmann::json& o) {
                                 return o.value("prefab", "") == "prefabs/runner/ai";
                               }),
                objects.end());
  const auto path = folder / "playground_alone.json";
  std::ofstream(path) << scene.dump();
  return path.string();
}

// Runs the playground (without its AI runners) for seconds with taps at the given game times;
// the frames of its trace.
std::vector<Frame> RunPlayground(double seconds, std::vector<double> taps) {
  // The kinds the app registers, in case this build's app list lacks the runner folder's.
  RegisterAnimKinds();
  RegisterRunnerKinds();
  RegisterRunnerLookKind();
  const auto prefsDir =
      std::filesystem::temp_directory_path() / ("lapdash_playground_" + std::to_string(getpid()));
  std::filesystem::create_directories(prefsDir);
  SimOptions options;
  options.scene = PlaygroundAlone(prefsDir);
  options.seconds = seconds;
  options.tapTimes = std::move(taps);
  options.prefsFile = (prefsDir / "prefs.json").string();
  options.watches = {"Player.Transform.position", "Player.Transform.eulerAngles",
                     "Player.PlayerController.verticalVelocity"};
  options.watches.insert(options.watches.end(), kFlagWatches.begin(), kFlagWatches.end());
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunSim(options, out, err);
  std::filesystem::remove_all(prefsDir);
  EXPECT_EQ(status, 0) << err.str();

  std::vector<Frame> frames;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) {
    const auto json = nlohmann::json::parse(line);
    if (json.contains("summary")) break;
    const auto& w = json["watch"];
    Frame f;
    f.time = json["time"].get<double>();
    f.tap = json["tap"].get<bool>();
    f.position = ReadVector(w["Player.Transform.position"]);
    f.euler = ReadVector(w["Player.Transform.eulerAngles"]);
    f.verticalVelocity = w["Player.PlayerController.verticalVelocity"].get<float>();
    for (const std::string& path : kFlagWatches)
      f.flags[path.substr(path.rfind('.') + 1)] = w[path].get<bool>();
    frames.push_back(f);
  }
  return frames;
}

// The index of the first frame from `from` on for which test holds, or -1.
template <typename Test>
int FirstFrame(const std::vector<Frame>& frames, Test test, int from = 0) {
  for (int i = std::max(from, 0); i < static_cast<int>(frames.size()); ++i) {
    if (test(frames[static_cast<std::size_t>(i)])) return i;
  }
  return -1;
}

// The frames with a flag set, as indexes.
std::vector<int> FramesWith(const std::vector<Frame>& frames, const std::string& flag) {
  std::vector<int> found;
  for (int i = 0; i < static_cast<int>(frames.size()); ++i) {
    if (frames[static_cast<std::size_t>(i)].flags.at(flag)) found.push_back(i);
  }
  return found;
}

bool Yaw(const Frame& f, float degrees) {
  return std::fabs(f.euler.y - degrees) < 0.01f;
}

// One lap from the start (facing left, to the left wall) to the zip line on the upper deck:
// a tap for the wall, one for the hand-holds and one to jump into the zip line.
class PlaygroundLapTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    lap = new std::vector<Frame>(RunPlayground(22, {0.8, 7.85, 17.0}));
  }
  static void TearDownTestSuite() {
    delete lap;
    lap = nullptr;
  }
  const Frame& At(int i) const { return (*lap)[static_cast<std::size_t>(i)]; }
  // The x speed between two frames, units per second.
  float SpeedX(int i) const {
    return static_cast<float>((At(i + 1).position.x - At(i).position.x) /
                              (At(i + 1).time - At(i).time));
  }

  static std::vector<Frame>* lap;
};
std::vector<Frame>* PlaygroundLapTest::lap = nullptr;

TEST_F(PlaygroundLapTest, TurnsAtTheLeftWallInTheAir) {
  ASSERT_EQ(lap->size(), 1320u);
  EXPECT_TRUE(Yaw(At(0), 270.0f));
  const int turn = FirstFrame(*lap, [](const Frame& f) { return Yaw(f, 90.0f); });
  ASSERT_GE(turn, 0) << "the runner never turned";
  // The wall's face is at x -70 and the runner's radius is 0.5.
  EXPECT_LT(At(turn).position.x, -68.5f);
  EXPECT_GT(At(turn).position.y, 2.0f) << "a wall turns the runner only in the air";
  // It stays turned all the way along the lower level, to the bar.
  const int bar = FramesWith(*lap, "hanged").front();
  for (int i = turn; i < bar; ++i)
    ASSERT_TRUE(Yaw(At(i), 90.0f)) << "heading lost at " << At(i).time << " s";
}

TEST_F(PlaygroundLapTest, MeetsEveryPieceOfTheLapInOrder) {
  const std::vector<std::string> order = {"insideOfPool",  "startRolling", "holdingToLadder",
                                          "sliding",       "hanged",       "superJumpEnable",
                                          "holdingToRope", "startMoving"};
  int last = -1;
  for (const std::string& flag : order) {
    const int first = FirstFrame(*lap, [&](const Frame& f) { return f.flags.at(flag); });
    ASSERT_GE(first, 0) << flag << " never happened";
    EXPECT_GT(first, last) << flag << " out of order";
    last = first;
  }
}

TEST_F(PlaygroundLapTest, RunsSlowlyThroughThePoolAndRollsInTheRoller) {
  const auto pool = FramesWith(*lap, "insideOfPool");
  ASSERT_GT(pool.size(), 30u);
  // Volumes are sampled at physics steps (0.02 s): a third of a unit late at most.
  for (int i : pool) {
    ASSERT_GT(At(i).position.x, -30.5f - 0.5f);
    ASSERT_LT(At(i).position.x, -19.5f + 0.5f);
  }
  EXPECT_NEAR(SpeedX(pool[pool.size() / 2]), 17.0f / 2.4f, 0.05f);
  const auto roll = FramesWith(*lap, "startRolling");
  ASSERT_FALSE(roll.empty());
  for (int i : roll) {
    ASSERT_GT(At(i).position.x, -12.5f - 0.5f);
    ASSERT_LT(At(i).position.x, -7.5f + 0.5f);
  }
  EXPECT_NEAR(SpeedX(roll[roll.size() / 2]), 17.0f, 0.05f);
}

TEST_F(PlaygroundLapTest, HangsFromTheHandHoldsAtOneHeight) {
  const auto holds = FramesWith(*lap, "holdingToLadder");
  ASSERT_GT(holds.size(), 20u);
  const int tap = FirstFrame(*lap, [](const Frame& f) { return f.tap && f.time > 5; });
  EXPECT_LT(tap, holds.front()) << "the runner jumps up into them";
  for (int i : holds) {
    ASSERT_NEAR(At(i).position.y, At(holds.front()).position.y, 1e-3f);
    ASSERT_GT(At(i).position.x, 0.4f);
    ASSERT_LT(At(i).position.x, 13.6f);
  }
  EXPECT_NEAR(SpeedX(holds[holds.size() / 2]), 17.0f, 0.05f);
}

TEST_F(PlaygroundLapTest, SlidesFasterOnTheRamp) {
  const auto slide = FramesWith(*lap, "sliding");
  ASSERT_GT(slide.size(), 5u);
  for (int i : slide) {
    ASSERT_GT(At(i).position.x, 21.0f);
    ASSERT_LT(At(i).position.x, 31.0f);
    ASSERT_TRUE(Yaw(At(i), 90.0f));
  }
  // 25.5 units per second along the slope of a 1-in-4 ramp.
  EXPECT_GT(SpeedX(slide[slide.size() / 2]), 22.0f);
}

TEST_F(PlaygroundLapTest, ClimbsTheBarToTheUpperDeckAndTurnsLeft) {
  const auto bar = FramesWith(*lap, "hanged");
  ASSERT_GT(bar.size(), 20u);
  for (std::size_t k = 0; k < bar.size(); ++k) {
    const Frame& f = At(bar[k]);
    ASSERT_NEAR(f.position.x, 61.0f, 1e-3f) << "one unit on the +x side of the bar";
    ASSERT_TRUE(Yaw(f, 270.0f));
    if (k > 0) {
      ASSERT_GE(f.position.y, At(bar[k - 1]).position.y);
    }
  }
  // Off the top it lands on the upper deck (top at y 16) and runs left.
  const int landed = FirstFrame(
      *lap, [](const Frame& f) { return std::fabs(f.position.y - 17.08f) < 0.01f; }, bar.back());
  ASSERT_GE(landed, 0);
  EXPECT_LT(At(landed).position.x, 57.0f);
  EXPECT_LT(SpeedX(landed + 5), -16.9f);
}

TEST_F(PlaygroundLapTest, PadLaunchesTheRunnerOntoTheRope) {
  const int pad = FramesWith(*lap, "superJumpEnable").front();
  EXPECT_GT(At(pad).position.x, 36.0f);
  EXPECT_LT(At(pad).position.x, 41.0f);
  const int launch = FirstFrame(
      *lap, [](const Frame& f) { return f.verticalVelocity == 30.0f; }, pad);
  ASSERT_GE(launch, 0);
  EXPECT_LE(launch - pad, 2) << "the super jump starts in the next grounded frame";
  const auto rope = FramesWith(*lap, "holdingToRope");
  ASSERT_GT(rope.size(), 5u);
  for (int i : rope) {
    ASSERT_NEAR(At(i).euler.x, 25.0f, 0.01f) << "the pitch follows the rope's slope";
  }
  // Along the pitched heading at 40 units per second: down and to the left.
  const int mid = rope[rope.size() / 2];
  const double dt = At(mid + 1).time - At(mid).time;
  EXPECT_NEAR(SpeedX(mid), -40.0f * std::cos(25.0f * kDeg2Rad), 0.1f);
  EXPECT_NEAR((At(mid + 1).position.y - At(mid).position.y) / dt,
              -40.0f * std::sin(25.0f * kDeg2Rad), 0.1f);
}

TEST_F(PlaygroundLapTest, ZipLineCarriesTheRunnerToItsEndAndTheRunStops) {
  const auto zip = FramesWith(*lap, "startMoving");
  ASSERT_FALSE(zip.empty());
  EXPECT_TRUE(At(zip.front() - 1).flags.at("startMoving") == false);
  const Frame& end = lap->back();
  EXPECT_LE(Vector3::Distance(end.position, {-50, 29, 0}), 0.2f);
  // No run, no gravity, no fall once the ride is over: the last second stands still.
  for (std::size_t i = lap->size() - 60; i < lap->size(); ++i)
    ASSERT_EQ((*lap)[i].position, end.position);
}

TEST(PlaygroundLoopTest, PoleTakesTheRunnerDownForTheNextLap) {
  const auto run = RunPlayground(30, {0.8, 7.85});
  const int pole = FirstFrame(run, [](const Frame& f) {
    return f.flags.at("stopMoveWithController") && f.position.y > 15.0f && f.position.x < -55.0f;
  });
  ASSERT_GE(pole, 0) << "the runner never took the pole";
  // Released at the pole's foot facing right, it runs into the pool again on its second lap.
  const int down = FirstFrame(
      run, [](const Frame& f) { return !f.flags.at("stopMoveWithController") && f.position.y < 2; },
      pole);
  ASSERT_GE(down, 0);
  EXPECT_NEAR(run[static_cast<std::size_t>(down)].position.x, -60.0f, 0.5f);
  EXPECT_TRUE(Yaw(run[static_cast<std::size_t>(down)], 90.0f));
  const int pool = FirstFrame(
      run, [](const Frame& f) { return f.flags.at("insideOfPool"); }, down);
  ASSERT_GE(pool, 0);
  const int bar = FirstFrame(
      run, [](const Frame& f) { return f.flags.at("hanged"); }, pool);
  EXPECT_GE(bar, 0) << "the second lap reaches the bar too";
}

TEST(PlaygroundLoopTest, ScenesListNamesItForTheExecutable) {
  // `lapdash sim Playground`, as a person types it: the list entry, the runner's kinds in the
  // executable, and a wall turn after one tap.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("lapdash_playground_exe_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string command = std::string(LAPDASH_EXE) +
                              " sim Playground --seconds 2 --tap-at 0.8" +
                              " --watch Player.Transform.eulerAngles --prefs " +
                              (dir / "prefs.json").string() + " 2>" + (dir / "err.txt").string();
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  std::array<char, 4096> buffer;
  while (std::fgets(buffer.data(), buffer.size(), pipe))
    out += buffer.data();
  const int status = pclose(pipe);
  std::ifstream errFile(dir / "err.txt");
  const std::string err((std::istreambuf_iterator<char>(errFile)),
                        std::istreambuf_iterator<char>());
  std::filesystem::remove_all(dir);
  ASSERT_EQ(status, 0) << err;
  std::istringstream lines(out);
  nlohmann::json last;
  for (std::string line; std::getline(lines, line);) {
    const auto json = nlohmann::json::parse(line);
    if (json.contains("summary")) break;
    last = json;
  }
  ASSERT_EQ(last["frame"], 120);
  EXPECT_NEAR(last["watch"]["Player.Transform.eulerAngles"][1].get<float>(), 90.0f, 0.01f);
}

}  // namespace
}  // namespace lapdash::testing
