// The Playground's five AI runners run headless the way `lapdash sim` runs them: each gets round
// the whole loop by itself under several seeds, each wears its own kit, and the slide clip's
// freeze shows in the trace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ai/ai_controller.h"
#include "ai/ai_kit.h"
#include "ai/ai_register.h"
#include "app/kinds.h"
#include "app/sim_options.h"
#include "app/sim_run.h"
#include "platform/core/engine.h"
#include "platform/scene/scene_loader.h"
#include "runner/runner_look.h"
#include "support/engine_test.h"
#include "support/temp_folder.h"

namespace lapdash::testing {
namespace {

const std::string kPlayground = LAPDASH_SOURCE_DIR "/assets/scenes/dev/playground.json";
constexpr int kRunners = 5;

std::string Runner(int i) {
  return "AI" + std::to_string(i + 1);
}

// Runs the Playground for seconds under seed, watching paths; the watch objects of its frames.
std::vector<nlohmann::json> RunPlayground(double seconds, std::uint64_t seed,
                                          std::vector<std::string> watches) {
  RegisterAllKinds();
  TempFolder folder("ai_playground");
  SimOptions options;
  options.scene = kPlayground;
  options.seconds = seconds;
  options.dt = 0.02;
  options.seed = seed;
  options.prefsFile = (folder.Path() / "prefs.json").string();
  options.watches = std::move(watches);
  std::ostringstream out, err;
  EXPECT_EQ(RunSim(options, out, err), 0) << err.str();
  EXPECT_EQ(err.str(), "");
  std::vector<nlohmann::json> frames;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) {
    auto json = nlohmann::json::parse(line);
    if (json.contains("summary")) break;
    frames.push_back(json["watch"]);
  }
  return frames;
}

// The four stretches of the loop, in running order: the lower level (run right), the top of
// the climbing bar, the upper deck (run left), the foot of the pole; -1 elsewhere.
int Stretch(float x, float y) {
  if (y < 3 && x > -20 && x < 0) return 0;
  if (y > 14 && x > 58) return 1;
  if (y > 15 && x > -20 && x < 0) return 2;
  if (y < 3 && x < -55) return 3;
  return -1;
}

class PlaygroundLoopTest : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(PlaygroundLoopTest, EveryAiRunnerGetsRoundTheWholeLoopByItself) {
  std::vector<std::string> watches;
  for (int i = 0; i < kRunners; ++i)
    watches.push_back(Runner(i) + ".Transform.position");
  const auto frames = RunPlayground(45, GetParam(), watches);
  ASSERT_FALSE(frames.empty());
  for (int i = 0; i < kRunners; ++i) {
    // The stretches in the order met, each once per pass.
    std::vector<int> met;
    for (const auto& w : frames) {
      const auto& p = w[watches[static_cast<std::size_t>(i)]];
      const int s = Stretch(p[0].get<float>(), p[1].get<float>());
      if (s >= 0 && (met.empty() || met.back() != s)) met.push_back(s);
    }
    // In loop order only, and at least once round and back to the first stretch met.
    ASSERT_GE(met.size(), 5u) << Runner(i) << " met " << met.size() << " stretches";
    for (std::size_t k = 1; k < met.size(); ++k)
      ASSERT_EQ(met[k], (met[k - 1] + 1) % 4) << Runner(i) << " at stretch " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Ai, PlaygroundLoopTest, ::testing::Values(0u, 1u, 7u, 2024u));

TEST(PlaygroundKitTest, EachAiRunnerWearsItsOwnKitAndNoneThePlayers) {
  RegisterAllKinds();
  Engine engine(EngineSettings{0.02f});
  SceneLoadOptions options;
  options.assetsDir = LAPDASH_SOURCE_DIR "/assets";
  ASSERT_TRUE(LoadSceneChecked(engine, kPlayground, options));
  engine.Frame();
  std::set<std::tuple<float, float, float>> kits;
  const Color player = FindObject(engine, "Player").GetComponentInChildren<RunnerLook>()->color;
  kits.insert({player.r, player.g, player.b});
  for (int i = 0; i < kRunners; ++i) {
    const Color c = FindObject(engine, Runner(i)).GetComponentInChildren<RunnerLook>()->color;
    EXPECT_TRUE(kits.insert({c.r, c.g, c.b}).second) << Runner(i);
  }
}

TEST(PlaygroundKitTest, KitColoursNeverRepeatAndAvoidThePlayers) {
  const Color player{0.2f, 0.45f, 0.9f, 1};
  std::set<std::tuple<float, float, float>> kits;
  for (std::size_t i = 0; i < 200; ++i) {
    const Color c = AiKitColour(i, player);
    EXPECT_TRUE(kits.insert({c.r, c.g, c.b}).second) << i;
    const float dr = c.r - player.r, dg = c.g - player.g, db = c.b - player.b;
    EXPECT_GT(dr * dr + dg * dg + db * db, 0.0001f) << i;
  }
  // A palette kit close to the player's is left out: a red player's runner gets no red rival.
  const Color red{0.85f, 0.15f, 0.15f, 1};
  for (std::size_t i = 0; i < 8; ++i) {
    const Color c = AiKitColour(i, red);
    EXPECT_FALSE(c.r == red.r && c.g == red.g && c.b == red.b) << i;
  }
}

TEST(PlaygroundClipTest, TheSlideClipFreezesTheAiModelOnlyWhileItSlides) {
  const std::string sliding = "AI2.AIController.sliding";
  const std::string speed = "AI2/RunnerModel.Animator.speed";
  const std::string state = "AI2/RunnerModel.Animator.state";
  const auto frames = RunPlayground(6, 0, {sliding, speed, state});
  int frozen = 0;
  bool slid = false;
  for (const auto& w : frames) {
    if (w[sliding].get<bool>()) {
      slid = true;
      if (w[speed].get<float>() == 0) {
        ++frozen;
        EXPECT_EQ(w[state].get<std::string>(), "Sliding");
      }
    } else {
      EXPECT_EQ(w[speed].get<float>(), 1.0f);
    }
  }
  EXPECT_TRUE(slid);
  EXPECT_GT(frozen, 0);
}

}  // namespace
}  // namespace lapdash::testing
