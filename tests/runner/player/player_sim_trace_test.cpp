// The player's runner through `lapdash sim`: a ground jump, an air jump and a spent third tap
// read back from the trace of the runner's fields.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/sim_options.h"
#include "app/sim_run.h"
#include "platform/anim/anim_register.h"
#include "runner/runner_register.h"

namespace lapdash::testing {
namespace {

// One traced frame of the runner.
struct TraceFrame {
  bool tap = false;
  float verticalVelocity = 0;
  bool extraJump = false;
  float x = 0;
};

TEST(PlayerSimTraceTest, TapsInTheTraceGiveTheGroundAirAndSpentJumps) {
  RegisterAnimKinds();
  RegisterRunnerKinds();
  // The process id keeps test processes running at the same time out of each other's preferences.
  const auto prefs =
      std::filesystem::temp_directory_path() / ("lapdash_player_sim_" + std::to_string(getpid()));
  std::filesystem::create_directories(prefs);
  SimOptions options;
  options.scene = LAPDASH_SOURCE_DIR "/tests/runner/player/fixtures/jump_trace.json";
  options.frames = 90;
  options.dt = 0.02;
  // The later taps come 0.2 s and 0.1 s after the one before. A jump at 25 under gravity 25 takes
  // about 2 s to come down, so both fall in the air.
  options.tapTimes = {0.5, 0.7, 0.8};
  options.prefsFile = (prefs / "prefs.json").string();
  options.watches = {"Player.PlayerController.verticalVelocity",
                     "Player.PlayerController.extraJump", "Player.Transform.position"};
  std::ostringstream out, err;
  ASSERT_EQ(RunSim(options, out, err), 0) << err.str();
  std::filesystem::remove_all(prefs);

  std::vector<TraceFrame> frames;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) {
    const auto json = nlohmann::json::parse(line);
    // The summary line ends the trace and is not read as a frame.
    if (json.contains("summary")) break;
    const auto& w = json["watch"];
    frames.push_back({json["tap"].get<bool>(),
                      w["Player.PlayerController.verticalVelocity"].get<float>(),
                      w["Player.PlayerController.extraJump"].get<bool>(),
                      w["Player.Transform.position"][0].get<float>()});
  }
  std::vector<std::size_t> tapped;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].tap) tapped.push_back(i);
  }
  // Must stop the test on a mismatch, because the checks below index tapped[0] to tapped[2].
  ASSERT_EQ(tapped.size(), 3u);
  // 25 * 0.02 = 0.5 units per second lost in each airborne frame.
  const float gravityStep = 25.0f * 0.02f;
  // The ground tap's frame shows the full 25, with no gravity taken off yet, and leaves the extra
  // jump available.
  EXPECT_FLOAT_EQ(frames[tapped[0]].verticalVelocity, 25.0f);
  EXPECT_TRUE(frames[tapped[0]].extraJump);
  // The air tap sets 27.5 and the same frame's gravity follows, so the trace shows 27.0.
  EXPECT_NEAR(frames[tapped[1]].verticalVelocity, 27.5f - gravityStep, 1e-4f);
  EXPECT_FALSE(frames[tapped[1]].extraJump);
  // With the extra jump spent, the tap adds nothing: the speed differs from the previous frame's
  // by gravity's 0.5 alone.
  EXPECT_NEAR(frames[tapped[2]].verticalVelocity,
              frames[tapped[2] - 1].verticalVelocity - gravityStep, 1e-4f);
  // Running the whole time at 17 units per second.
  EXPECT_NEAR(frames[60].x - frames[10].x, 50 * 17 * 0.02f, 1e-2f);
}

}  // namespace
}  // namespace lapdash::testing
