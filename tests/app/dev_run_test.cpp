// The running sample scene headless: a runner on a character mover runs, jumps on taps, turns
// at walls, climbs a low step and passes a trigger volume, and the trace shows all of it.
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/sim_run.h"
#include "sim_fixture.h"

namespace lapdash::testing {
namespace {

class DevRunTest : public SimTest {};

TEST_F(DevRunTest, RunnerStaysOnTheTrackTurnsAtWallsAndCountsTheVolume) {
  SimOptions options;
  options.scene = LAPDASH_SOURCE_DIR "/assets/scenes/dev/run.json";
  options.seconds = 8.0;
  options.tapTimes = {0.5, 3.0};
  options.prefsFile = Path("prefs/prefs.json");
  options.watches = {"Runner.Transform.position",      "Runner.DevRunner.grounded",
                     "Runner.DevRunner.jumps",         "Runner.DevRunner.turns",
                     "Runner.DevRunner.triggerEnters", "Runner.DevRunner.triggerExits"};
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(RunSim(options, out, err), 0) << err.str();

  std::istringstream in(out.str());
  int frames = 0;
  int landedFrames = 0;
  nlohmann::json last;
  for (std::string line; std::getline(in, line);) {
    const auto json = nlohmann::json::parse(line);
    if (json.contains("summary")) break;
    ++frames;
    const auto& watch = json["watch"];
    const auto& p = watch["Runner.Transform.position"];
    const float x = p[0], y = p[1], z = p[2];
    ASSERT_TRUE(std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) << line;
    // The walls' inner faces are at x = +-24.5 and the runner's radius is 0.5.
    EXPECT_LE(std::fabs(x), 24.0f + 1e-3f) << "through a wall at frame " << frames;
    // Standing on the floor the capsule's centre rests at 1 + skin width.
    EXPECT_GE(y, 1.0f) << "into the floor at frame " << frames;
    EXPECT_EQ(z, 0.0f) << "the runner left its depth plane";
    if (watch["Runner.DevRunner.grounded"].get<bool>()) ++landedFrames;
    last = watch;
  }
  EXPECT_EQ(frames, 480);
  EXPECT_EQ(last["Runner.DevRunner.jumps"], 2);
  // 17 units/s for 8 s is 136 units: from the middle to a wall and back and forth, three turns.
  EXPECT_EQ(last["Runner.DevRunner.turns"], 3);
  EXPECT_GE(last["Runner.DevRunner.triggerEnters"].get<int>(), 2);
  const int enters = last["Runner.DevRunner.triggerEnters"];
  const int exits = last["Runner.DevRunner.triggerExits"];
  EXPECT_TRUE(exits == enters || exits == enters - 1) << enters << " enters, " << exits << " exits";
  EXPECT_GT(landedFrames, frames * 3 / 4) << "the runner spends most of the run on the ground";
}

}  // namespace
}  // namespace lapdash::testing
