// The player's runner prefab as levels use it: its parts are wired, it loads without an error
// line, runs on a floor and shows its running dust only on the ground.
#include <string>

#include "platform/anim/animator.h"
#include "platform/physics/character_mover.h"
#include "platform/render/particle_effect.h"
#include "runner/character_animations.h"
#include "runner/player/player_scene_fixture.h"

namespace lapdash::testing {
namespace {

// Uses the real asset tree, unlike tests that call LoadLevel with the fixture's own small
// controller. The scene loader and the animator system each keep their own assets folder, so both
// are set before anything loads.
class PlayerPrefabTest : public PlayerSceneTest {
 protected:
  void SetUp() override {
    PlayerSceneTest::SetUp();
    const std::string assets = std::string(LAPDASH_SOURCE_DIR) + "/assets";
    options.assetsDir = assets;
    AnimatorSystem::Of(engine).SetAssetsDir(assets);
  }
};

TEST_F(PlayerPrefabTest, ThePrefabIsAWiredRunnerThatRuns) {
  const std::string path = std::string(LAPDASH_BINARY_DIR) + "/player_prefab_test_scene.json";
  {
    // The temporary stream closes at the end of this statement, so the file is complete before
    // LoadSceneFile reads it. The floor's top is at y = -0.5 + 1 / 2 = 0.
    std::ofstream(path) << R"({"objects": [
      {"id": 1, "prefab": "prefabs/runner/player", "position": [0, 1.1, 0], "rotation": [0, 90, 0]},
      {"id": 2, "name": "Floor", "position": [0, -0.5, 0], "components": [
        {"type": "BoxCollider", "fields": {"size": [200, 1, 10]}}]}]})";
  }
  auto error = LoadSceneFile(engine, path, options);
  ASSERT_FALSE(error) << *error;
  SceneObject& runner = Find("Player");
  EXPECT_EQ(runner.tag, "Player");
  // LoadLevel, which normally fills these fixture members, is not called here, so they are set by
  // hand before Land, Step and Position rely on them.
  player = runner.GetComponent<PlayerController>();
  mover = runner.GetComponent<CharacterMover>();
  ASSERT_NE(player, nullptr);
  ASSERT_NE(mover, nullptr);
  ASSERT_NE(player->GetNewAnimator(), nullptr);
  EXPECT_EQ(player->GetNewAnimator()->controller, "anim/runner.json");
  EXPECT_EQ(player->playerDummy, &player->GetNewAnimator()->GetObject());
  ASSERT_NE(player->charAnimScript, nullptr);
  ASSERT_NE(player->runEffect, nullptr);
  animator = player->GetNewAnimator();
  Land();
  Step(5);
  EXPECT_EQ(player->charAnimScript->thisAnimator, animator);
  EXPECT_TRUE(player->runEffect->GetObject().ActiveSelf());
  const float x = Position().x;
  Step(10);
  // At dt = 0.02 this is 10 * 17 * 0.02 = 3.4 units.
  EXPECT_NEAR(Position().x - x, 10 * 17 * dt, 1e-3f);
  TapFrame();
  Step();
  EXPECT_FALSE(player->runEffect->GetObject().ActiveSelf());
  // The message is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
}  // namespace lapdash::testing
