// The AI runner's own movement on real scene files: the jump impulse, the speeds of its modes,
// the air carrying the last move, time scale 0, the fall detector, the stuck check and the super
// jump.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ai/ai_scene_fixture.h"
#include "platform/core/engine.h"

namespace lapdash::testing {
namespace {

using ImpulseTest = AiAtFrameTimes<int>;

TEST_P(ImpulseTest, TheDefaultImpulseRisesForAbout032SecondsAnd128Units) {
  LoadLevel();
  Land();
  const float y0 = Position().y;
  ai->extraJump = true;
  Step();
  EXPECT_FALSE(ai->extraJump);
  float peak = Position().y;
  float seconds = dt;
  while (ai->verticalVelocity > 0 && seconds < 1) {
    Step();
    seconds += dt;
    peak = std::max(peak, Position().y);
  }
  // With jumpFroce 8 and gravity 25: 8 / 25 s and 8^2 / 50 units, to within the frame of the
  // impulse (still on the ground, without gravity) and a frame's travel.
  EXPECT_NEAR(seconds, 0.32f, 2 * dt + 1e-4f);
  EXPECT_NEAR(peak - y0, 1.28f, 0.6f * 8 * dt + 0.01f);
}
INSTANTIATE_TEST_SUITE_P(Ai, ImpulseTest,
                         ::testing::Combine(::testing::Values(0), ::testing::ValuesIn(kFrameTimes)),
                         [](const auto& info) { return FpsName(std::get<1>(info.param)); });

// A mode, the level around it, and the velocity it gives, units per second.
struct ModeCase {
  const char* name;
  std::string objects;
  Vector3 start;
  bool floor;
  std::string fields;
  float vx;
  float vy;
  int warmUpFrames = 8;
};

// Box 30 is the rope's parent (tilted by 20 degrees), with its ends.
const std::string kTiltedRope =
    R"({"id": 30, "name": "RopeRig", "position": [0, 20, 0], "rotation": [0, 0, 20]},
       {"id": 31, "name": "Right", "parent": 30, "position": [10, 0, 0]},
       {"id": 32, "name": "Left", "parent": 30, "position": [-10, 0, 0]}, )" +
    Box(33, "Rope", "Rope", 0, 0, {60, 60, 4}, true, "", R"("parent": 30,)");

std::string BarAt0(bool up) {
  return Box(20, "Bar", "TirmanmaCubugu", 0, 8, {4, 40, 4}, true,
             R"({"type": "TirmanmaCubugu", "fields": {"playerLooks": "right", "moveUp": )" +
                 std::string(up ? "true" : "false") + "}}");
}

class ModeSpeedTest : public AiSceneTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeSpeedTest, EachModeMovesAtItsOwnSpeed) {
  const ModeCase& c = GetParam();
  LoadLevel(c.objects, c.start, 90, c.floor, c.fields);
  Step(c.warmUpFrames);
  const Vector3 p0 = Position();
  Step(10);
  const Vector3 v = (Position() - p0) * (1.0f / (10 * dt));
  EXPECT_NEAR(v.x, c.vx, 0.05f);
  EXPECT_NEAR(v.y, c.vy, 0.05f);
  EXPECT_FLOAT_EQ(Position().z, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Ai, ModeSpeedTest,
    ::testing::Values(
        ModeCase{"Running", "", {0, 1.1f, 0}, true, R"("speed": 16.5)", 16.5f, 0},
        // A third of the speed, the vertical speed not reduced (the runner stays on the floor).
        ModeCase{"Pool",
                 Box(20, "Pool", "Pool", 0, 1.5f, {80, 3, 4}, true),
                 {0, 1.1f, 0},
                 true,
                 R"("speed": 16.5)",
                 5.5f,
                 0},
        // Run into from the ground, then off the end of a ledge: no gravity, so the height is
        // kept, and the run speed too.
        ModeCase{"HandHolds",
                 Box(20, "Holds", "Hold", 23, 1.1f, {40, 2, 4}, true) + ", " +
                     Box(21, "Ledge", "", -47, -0.5f, {106, 1, 10}, false),
                 {0, 1.1f, 0},
                 false,
                 "",
                 8,
                 0,
                 60},
        // Only vertical, at 19, whatever gravity and speed say.
        ModeCase{"BarUp", BarAt0(true), {-1, 4, 0}, false, R"("speed": 12, "gravity": 60)", 0, 19},
        ModeCase{"BarDown", BarAt0(false), {-1, 8, 0}, false, R"("speed": 12)", 0, -19},
        // 40 along the forward direction tilted down by the rope's 20 degrees.
        ModeCase{"Rope",
                 kTiltedRope,
                 {0, 20, 0},
                 false,
                 R"("speed": 3)",
                 40 * std::cos(20 * 3.14159265f / 180),
                 -40 * std::sin(20 * 3.14159265f / 180)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AiSceneTest, InTheAirTheRunnerKeepsTheDirectionOfItsLastMove) {
  // Off the end of the floor, then turned round in the air: it goes on along +x.
  LoadLevel("", {95, 1.1f, 0});
  while (Position().x < 101)
    Step();
  ASSERT_FALSE(mover->isGrounded);
  ai->GetTransform().SetEulerAngles({0, -90, 0});
  const float x = Position().x;
  Step(5);
  EXPECT_NEAR(Position().x - x, 5 * 8 * dt, 1e-3f);
}

TEST_F(AiSceneTest, AtTimeScaleZeroTheRunnerStandsStillAndNoDelayedCallFallsDue) {
  LoadLevel("", {0, 5, 0});
  Step(3);
  engine.GetTime().timeScale = 0;
  const Vector3 p = Position();
  ASSERT_TRUE(ai->IsInvoking("UpdateDelayedLastPosition"));
  const Vector3 stuckSample = ai->delayedLastPosition;
  const Vector3 fallSample = ai->fallingPosition;
  Step(100);
  EXPECT_EQ(Position(), p);
  EXPECT_EQ(ai->delayedLastPosition, stuckSample);
  EXPECT_EQ(ai->fallingPosition, fallSample);
  engine.GetTime().timeScale = 1;
  Step(20);
  EXPECT_NE(ai->fallingPosition, fallSample);
  EXPECT_NE(ai->delayedLastPosition, stuckSample);
  EXPECT_NE(Position(), p);
}

// What lies below the end of the floor, and what the fall detector makes of a runner running
// off it in its running state.
struct FallCase {
  const char* name;
  std::string below;
  bool falling;  // "Falling" is requested
  bool fault;    // the detector rests
};

class FallDetectorTest : public AiSceneTest, public ::testing::WithParamInterface<FallCase> {};

TEST_P(FallDetectorTest, ARunnerRunningOffTheFloorFallsUnlessASlideIsBelow) {
  const FallCase& c = GetParam();
  LoadLevel(c.below, {99, 1.1f, 0});
  EnterState("Kosma");
  bool sawFalling = false;
  bool sawFault = false;
  bool checkedDuringFault = false;
  for (int i = 0; i < Frames(0.8f); ++i) {
    Step();
    sawFalling |= State() == AnimationState::Falling;
    if (ai->fallingCheckFault) {
      sawFault = true;
      checkedDuringFault |= ai->IsInvoking("CheckFalling");
    }
  }
  EXPECT_FALSE(mover->isGrounded);
  EXPECT_EQ(sawFalling, c.falling);
  EXPECT_EQ(sawFault, c.fault);
  // No sample is scheduled while the detector rests.
  EXPECT_FALSE(checkedDuringFault);
  if (c.fault) {
    // The rest ends after a second.
    Step(Frames(1.05f));
    EXPECT_FALSE(sawFalling);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ai, FallDetectorTest,
    ::testing::Values(FallCase{"NothingBelow", "", true, false},
                      // A slide ramp far below, at any depth, keeps the fall animation off.
                      FallCase{"SlideFarBelow",
                               Box(20, "Ramp", "", 120, -60, {40, 1, 4}, false,
                                   R"({"type": "SlideObject"})", R"("layer": 12,)"),
                               false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AiSceneTest, TheFallDetectorRestsForOneSecondAfterFindingASlideBelow) {
  LoadLevel(Box(20, "Ramp", "", 120, -60, {40, 1, 4}, false, R"({"type": "SlideObject"})",
                R"("layer": 12,)"),
            {95, 1.1f, 0});
  int frames = 0;
  while (!ai->fallingCheckFault && frames++ < 100)
    Step();
  ASSERT_TRUE(ai->fallingCheckFault);
  Step(Frames(0.95f));
  EXPECT_TRUE(ai->fallingCheckFault);
  Step(Frames(0.1f));
  EXPECT_FALSE(ai->fallingCheckFault);
}

// The stuck check: a runner that moved less than 0.1 in 0.3 s.
TEST_F(AiSceneTest, AStuckRunnerOnTheGroundIsPressedDown) {
  // A plain wall right ahead holds it.
  LoadLevel(Box(20, "Block", "", 1.2f, 3, {1, 6, 4}, false));
  Step(Frames(1));
  EXPECT_TRUE(mover->isGrounded);
  EXPECT_LT(Position().x, 0.21f);
  EXPECT_FLOAT_EQ(ai->verticalVelocity, -1.0f);
}

TEST_F(AiSceneTest, AStuckRunnerStandingOnAnotherAiRunnerJumpsOffIt) {
  // "Other" stands still on the floor; the runner stands still on top of it.
  LoadLevel(R"({"id": 20, "name": "Other", "tag": "AIEnemy", "position": [0, 1.05, 0],
               "rotation": [0, 90, 0], "components": [
               {"type": "CharacterMover", "fields": {"height": 2, "radius": 0.5}},
               {"type": "AIController", "fields": {"runEffect": 5, "speed": 0}},
               {"type": "CharacterAnimations", "fields": {"thisAnimator": 2}}]})",
            {0, 3.2f, 0}, 90, true, R"("speed": 0)");
  Step(Frames(0.2f));
  float highest = Position().y;
  for (int i = 0; i < Frames(1); ++i) {
    Step();
    highest = std::max(highest, Position().y);
  }
  EXPECT_GT(highest, 3.3f);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(AiSceneTest, AStuckRunnerOverEmptySpaceJumpsOnlyWithAJumpDue) {
  // Hanging still on hand-holds over nothing: the hold cleared extraJump, so no jump.
  LoadLevel(Box(20, "Holds", "Hold", 0, 6, {80, 2, 4}, true), {0, 6, 0}, 90, false,
            R"("speed": 0)");
  Step(Frames(1));
  EXPECT_TRUE(ai->holdingToLadder);
  EXPECT_FLOAT_EQ(ai->verticalVelocity, 0.0f);
  EXPECT_NEAR(Position().y, 6, 1e-4f);
  // With a jump due at the check it jumps (the check itself, called by name as its delayed
  // call is).
  ai->extraJump = true;
  ai->UpdateDelayedLastPosition();
  EXPECT_FLOAT_EQ(ai->verticalVelocity, 8.0f);
}

TEST_F(AiSceneTest, WithinASecondOfASuperJumpPadEveryLandingLaunchesTheRunnerAgain) {
  // Floor, a pad flush with it at x 2..3, floor again; the pad throws at 5 (0.4 s in the air).
  LoadLevel(Box(20, "FloorA", "", -49, -0.5f, {102, 1, 10}, false) + ", " +
                Box(21, "Pad", "SuperForce", 2.5f, -0.5f, {1, 1, 10}, false,
                    R"({"type": "SuperJumpObject", "fields": {"mySuperForce": 5}})") +
                ", " + Box(22, "FloorB", "", 51.5f, -0.5f, {97, 1, 10}, false),
            {0, 1.1f, 0}, 90, false);
  float touched = -1;
  std::vector<float> launches;
  float t = dt;
  bool wasGrounded = mover->isGrounded;
  for (int i = 0; i < Frames(3); ++i) {
    Step();
    t += dt;
    if (touched < 0 && ai->cantJump) touched = t;
    if (wasGrounded && !mover->isGrounded && ai->verticalVelocity > 3) launches.push_back(t);
    wasGrounded = mover->isGrounded;
  }
  ASSERT_GT(touched, 0);
  EXPECT_FALSE(ai->cantJump);
  EXPECT_FALSE(ai->superJump);
  ASSERT_GE(launches.size(), 2u);
  // Launched again off the plain floor after the pad, and never after the second has passed.
  EXPECT_GT(Position().x, 3.5f + 8 * 0.5f);
  for (float launch : launches)
    EXPECT_LE(launch, touched + 1.0f + 2 * dt) << launch;
}

}  // namespace
}  // namespace lapdash::testing

namespace lapdash::testing {
namespace {

TEST_F(AiSceneTest, TheClipJumpComesAfterItsDelayWithItsSecondImpulseHalfASecondLater) {
  LoadLevel();
  Land();
  ai->JumpOnEndOfDelayTime(0.2f);
  int frames = 0;
  while (mover->isGrounded && frames < 30) {
    Step();
    ++frames;
  }
  // Off the ground one frame after the routine's wait ends.
  EXPECT_NEAR(frames * dt, 0.2f + dt, 2 * dt);
  EXPECT_TRUE(ai->IsInvoking("ExtraJumping"));
  int later = 0;
  while (ai->IsInvoking("ExtraJumping") && later < 60) {
    Step();
    ++later;
  }
  EXPECT_NEAR(later * dt, 0.5f - dt, 2 * dt);
  // The second impulse, in the air, by the next per-frame step.
  Step();
  EXPECT_FALSE(mover->isGrounded);
  EXPECT_NEAR(ai->verticalVelocity, 8 - 25 * dt, 1e-4f);
}

TEST_F(AiSceneTest, TheTimedOperationsAreReachedByNameAsDelayedCalls) {
  LoadLevel();
  ai->cantJump = true;
  ai->fallingCheckFault = true;
  ai->Invoke("SuperJumpCompleted", 0.05f);
  ai->Invoke("ResetFallingFault", 0.05f);
  ai->Invoke("ExtraJumping", 0.05f);
  Step(Frames(0.1f));
  EXPECT_FALSE(ai->cantJump);
  EXPECT_FALSE(ai->fallingCheckFault);
  // ExtraJumping's impulse was given by the next per-frame step.
  EXPECT_GT(Position().y, 1.1f);
  // On a bar ExtraJumping gives none.
  ai->holdingToClamp = true;
  ai->ExtraJumping();
  EXPECT_FALSE(ai->extraJump);
}

}  // namespace
}  // namespace lapdash::testing
