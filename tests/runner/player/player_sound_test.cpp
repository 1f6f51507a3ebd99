// The player's runner's sounds: a tap's jump, the air jump, a landing after a flight, the pool's
// splash and a pad's throw, each once at the moment it happens.
#include <gtest/gtest.h>

#include "player_scene_fixture.h"
#include "support/recording_sounds.h"

namespace lapdash::testing {
namespace {

class PlayerSoundTest : public PlayerSceneTest {
 protected:
  RecordingSounds sounds{engine};
};

struct JumpSoundCase {
  const char* what;
  bool inPool;
  int airTaps;
  std::vector<std::string> expected;
};

class JumpSoundTest : public PlayerSoundTest, public ::testing::WithParamInterface<JumpSoundCase> {
 public:
  static std::string Name(const ::testing::TestParamInfo<JumpSoundCase>& info) {
    return info.param.what;
  }
};

TEST_P(JumpSoundTest, TapsJumpsAndLandingsSoundOnceEach) {
  const JumpSoundCase& c = GetParam();
  const std::string pool =
      R"({"id": 20, "name": "Pool", "tag": "Pool", "position": [0, 1, 0], "components": [
        {"type": "BoxCollider", "fields": {"size": [400, 4, 4], "isTrigger": true}}]})";
  LoadLevel(c.inPool ? pool : "");
  Land();
  Step(2);
  // The drop onto the floor at the start is no landing; the pool splashes once.
  EXPECT_EQ(sounds.played,
            c.inPool ? std::vector<std::string>{"splash"} : std::vector<std::string>{});
  sounds.played.clear();
  TapFrame();
  for (int i = 0; i < c.airTaps; ++i) {
    Step(3);
    ASSERT_FALSE(mover->isGrounded);
    TapFrame();
  }
  for (int i = 0; i < 200 && !(mover->isGrounded && sounds.Count("land") > 0); ++i)
    Step();
  Step(5);
  EXPECT_EQ(sounds.played, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Taps, JumpSoundTest,
    ::testing::Values(JumpSoundCase{"GroundTap", false, 0, {"jump", "land"}},
                      JumpSoundCase{"AirTap", false, 1, {"jump", "double_jump", "land"}},
                      JumpSoundCase{"SpentAirTap", false, 2, {"jump", "double_jump", "land"}},
                      JumpSoundCase{"PoolTap", true, 0, {"jump", "land"}},
                      JumpSoundCase{"PoolAirTapOnlySpendsTheExtraJump", true, 1, {"jump", "land"}}),
    JumpSoundTest::Name);

TEST_F(PlayerSoundTest, APadSoundsAsItThrowsTheRunner) {
  LoadLevel(R"({"id": 20, "name": "Pad", "tag": "SuperForce", "position": [6, -0.45, 0],
    "components": [{"type": "BoxCollider", "fields": {"size": [4, 1, 10]}},
                   {"type": "SuperJumpObject", "fields": {"mySuperForce": 40}}]})");
  Land();
  for (int i = 0; i < 60 && sounds.Count("pad") == 0; ++i) {
    EXPECT_LE(player->verticalVelocity, 0.0f) << "the throw comes with its sound";
    Step();
  }
  EXPECT_EQ(sounds.played, std::vector<std::string>{"pad"});
  EXPECT_GT(player->verticalVelocity, 30.0f);
}

}  // namespace
}  // namespace lapdash::testing
