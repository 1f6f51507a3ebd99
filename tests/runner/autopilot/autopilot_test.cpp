// The autopilot on small tracks: each case runs the same track with and without it, so every
// check shows what its taps changed.
#include "runner/autopilot.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "runner/player/player_scene_fixture.h"
#include "runner/zip_line.h"

namespace lapdash::testing {
namespace {

// Two floors with a gap between x 8 and x 16 (tops at y 0).
const std::string kGapFloors = R"(
  {"id": 20, "name": "Near", "position": [-46, -0.5, 0], "components": [
    {"type": "BoxCollider", "fields": {"size": [108, 1, 10]}}]},
  {"id": 21, "name": "Far", "position": [58, -0.5, 0], "components": [
    {"type": "BoxCollider", "fields": {"size": [84, 1, 10]}}]})";
// A "Jump" wall on the wall layer whose face is at x 10.
const std::string kJumpWall = R"(
  {"id": 22, "name": "Wall", "tag": "Jump", "layer": 9, "position": [10.5, 7.5, 0], "components": [
    {"type": "BoxCollider", "fields": {"size": [1, 15, 4]}}]})";
// A low block (1 unit high) at x 10 that AI runners jump over.
const std::string kLowBlock = R"(
  {"id": 23, "name": "Block", "tag": "JustJump", "position": [10.5, 0.5, 0], "components": [
    {"type": "BoxCollider", "fields": {"size": [1, 1, 4]}}]})";
// A zip line's start volume beside the wall's face, where a jump up the wall meets it.
const std::string kZipOverhead = R"(
  {"id": 24, "name": "Zip", "position": [8, 10.5, 0], "components": [
    {"type": "BoxCollider", "fields": {"size": [3, 3, 4], "isTrigger": true}},
    {"type": "ZipLine", "fields": {"endPositionTransfrom": 25, "speed": 1}}]},
  {"id": 25, "name": "ZipEnd", "position": [-30, 12, 0]})";

// A chimney: "Jump" walls facing each other 6 units apart, the right one 18 high with a ledge on
// top of it; the way on is up the shaft by wall jumps.
const std::string kChimney = R"(
  {"id": 26, "name": "ShaftLeft", "tag": "Jump", "layer": 9, "position": [-3.5, 20, 0],
   "components": [{"type": "BoxCollider", "fields": {"size": [1, 40, 4]}}]},
  {"id": 27, "name": "ShaftRight", "tag": "Jump", "layer": 9, "position": [3.5, 9, 0],
   "components": [{"type": "BoxCollider", "fields": {"size": [1, 18, 4]}}]},
  {"id": 28, "name": "Ledge", "position": [41.5, 17.5, 0], "components": [
    {"type": "BoxCollider", "fields": {"size": [77, 1, 10]}}]})";

// A climbing bar carrying runners up to 40, and a deck beside it whose top is at y 12.
const std::string kBarAndDeck = R"(
  {"id": 29, "name": "Bar", "tag": "TirmanmaCubugu", "position": [10, 20, 0], "components": [
    {"type": "BoxCollider", "fields": {"size": [1.6, 40, 1], "isTrigger": true}},
    {"type": "TirmanmaCubugu", "fields": {"moveUp": true, "playerLooks": 90}}]},
  {"id": 30, "name": "Deck", "position": [35.5, 11.5, 0], "components": [
    {"type": "BoxCollider", "fields": {"size": [49, 1, 10]}}]})";

// A block overhead at x 20 to 24, its underside 6 up: a jump from the gap's edge flies into it.
const std::string kOverhang = R"(
  {"id": 31, "name": "Overhang", "position": [22, 7, 0], "components": [
    {"type": "BoxCollider", "fields": {"size": [4, 2, 4]}}]})";
// A pool from x 10 to 20.
const std::string kPool = R"(
  {"id": 32, "name": "Water", "tag": "Pool", "position": [15, 0.6, 0], "components": [
    {"type": "BoxCollider", "fields": {"size": [10, 1.2, 4], "isTrigger": true}}]})";

struct Case {
  std::string name;
  std::string objects;  // the track beside the runner (facing +x)
  bool floor;           // the fixture's long floor under it
  float seconds;        // how long both runs last
  // Checks the runner's end with the autopilot (on true) and without it.
  std::function<void(const Vector3& end, float yaw, bool riding, bool on)> check;
  float startX = 0.0f;  // where the runner starts
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// A case, run with the autopilot (true) and without it.
class AutopilotTrack : public PlayerSceneTest,
                       public ::testing::WithParamInterface<std::tuple<Case, bool>> {
 protected:
  AutopilotTrack() : PlayerSceneTest(1.0f / 60.0f) {}
};

TEST_P(AutopilotTrack, TapsWhereAPlayerWouldAndNowhereElse) {
  const auto& [c, on] = GetParam();
  LoadLevel(c.objects, {c.startX, 1.1f, 0}, 90, c.floor);
  if (on) EnableAutopilot(engine);
  int tapFrames = 0;
  for (int i = 0; i < Frames(c.seconds); ++i) {
    Step();
    tapFrames += engine.GetInput().Tap();
  }
  const Autopilot* pilot = Find("Player").GetComponent<Autopilot>();
  ASSERT_EQ(pilot != nullptr, on);
  // Every tap asked for reached the runner as a tap of the input, and nothing else did.
  EXPECT_EQ(tapFrames, on ? pilot->taps : 0);
  const bool riding = !player->IsActiveAndEnabled();
  c.check(Position(), Yaw(), riding, on);
}

const Case kCases[] = {
    {"JumpsAtAWallAndTurns", kJumpWall, true, 4.0f,
     [](const Vector3& end, float yaw, bool, bool on) {
       if (on) {
         EXPECT_NEAR(yaw, 270.0f, 0.5f);  // turned at the wall in the air
         EXPECT_LT(end.x, 0.0f);
       } else {
         EXPECT_NEAR(yaw, 90.0f, 0.5f);  // pressed against it for good
         EXPECT_NEAR(end.x, 9.5f, 0.2f);
       }
     }},
    {"JumpsAGap", kGapFloors, false, 3.0f,
     [](const Vector3& end, float, bool, bool on) {
       if (on) {
         EXPECT_GT(end.x, 20.0f);
         EXPECT_NEAR(end.y, 1.1f, 0.2f);  // on the far floor
       } else {
         EXPECT_LT(end.y, -10.0f);  // fell into the gap
       }
     }},
    {"JumpsALowBlock", kLowBlock, true, 2.0f,
     [](const Vector3& end, float, bool, bool on) {
       if (on) {
         EXPECT_GT(end.x, 15.0f);
       } else {
         EXPECT_LT(end.x, 10.0f);
       }
     }},
    {"ClimbsAChimneyByWallJumps", kChimney, true, 5.0f,
     [](const Vector3& end, float, bool, bool on) {
       if (on) {
         EXPECT_NEAR(end.y, 19.1f, 0.3f);  // on the ledge
         EXPECT_GT(end.x, 6.0f);
       } else {
         EXPECT_LT(end.y, 2.0f);  // at the foot of the shaft for good
       }
     }},
    {"LetsGoOfABarLevelWithADeck", kBarAndDeck, true, 3.5f,
     [](const Vector3& end, float, bool, bool on) {
       if (on) {
         EXPECT_NEAR(end.y, 13.1f, 0.3f);  // already on the deck
         EXPECT_GT(end.x, 11.0f);
       } else {
         EXPECT_GT(end.y, 14.0f);  // carried far up past it, not down yet
       }
     }},
    {"JumpsAGapEarlyToPassUnderAnOverhang", kGapFloors + "," + kOverhang, false, 5.0f,
     [](const Vector3& end, float, bool, bool on) {
       if (on) {
         EXPECT_GT(end.x, 30.0f);  // flew under the block's edge and ran on
         EXPECT_NEAR(end.y, 1.1f, 0.2f);
       } else {
         EXPECT_LT(end.y, -10.0f);
       }
     },
     -40.0f},
    {"JumpsOverAPool", kPool, true, 2.6f,
     [](const Vector3& end, float, bool, bool on) {
       if (on) {
         EXPECT_GT(end.x, 40.0f);  // at full speed all the way
       } else {
         EXPECT_LT(end.x, 32.0f);  // 10 units at 17 / 2.4
       }
     }},
    {"NeverJumpsIntoAZipLine", kJumpWall + "," + kZipOverhead, true, 3.0f,
     [](const Vector3& end, float, bool riding, bool) {
       EXPECT_FALSE(riding);  // a ride would end the runner's run
       EXPECT_LT(end.y, 2.0f);
     }},
};

INSTANTIATE_TEST_SUITE_P(Tracks, AutopilotTrack,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::get<0>(info.param).name +
                                  (std::get<1>(info.param) ? "_Autopilot" : "_NoTaps");
                         });

// The tracks without any piece: a runner on an endless floor never needs a tap.
TEST_F(PlayerSceneTest, AutopilotLeavesAPlainRunAlone) {
  LoadLevel();
  EnableAutopilot(engine);
  Step(120);
  const Autopilot* pilot = Find("Player").GetComponent<Autopilot>();
  ASSERT_NE(pilot, nullptr);
  EXPECT_EQ(pilot->taps, 0);
  EXPECT_GT(Position().x, 30.0f);
}

TEST(AutopilotFloor, LowestSolidPieceLeavesOutTriggersAndRunners) {
  Engine engine;
  SceneObject& floor = engine.CreateObject("Floor");
  floor.GetTransform().SetPosition({0, -0.5f, 0});
  floor.AddComponent<BoxCollider>()->size = Vector3(10, 1, 10);
  SceneObject& pool = engine.CreateObject("Pool");
  pool.GetTransform().SetPosition({0, -40, 0});
  auto* water = pool.AddComponent<BoxCollider>();
  water->isTrigger = true;
  SceneObject& runner = engine.CreateObject("Runner");
  runner.tag = "AIEnemy";
  runner.GetTransform().SetPosition({0, -60, 0});
  runner.AddComponent<CharacterMover>();
  EXPECT_FLOAT_EQ(LowestSolidPieceY(engine), -1.0f);
}

}  // namespace
}  // namespace lapdash::testing
