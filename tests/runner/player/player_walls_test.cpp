// The player's runner at walls, ramps and pads on real scene files: turns and wall jumps off
// "Jump" and "Sliding" walls with and without their marker components and off walls not along
// x, the tap in the frame of a wall contact, the backward wall ray, slides ramp by ramp,
// super-jump pads and malformed pieces; contacts, slides and pads at every frame time.
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "platform/physics/character_mover.h"
#include "runner/player/player_scene_fixture.h"
#include "support/recording_sounds.h"

namespace lapdash::testing {
namespace {

// A tall wall whose near face is at x = 3.5 (the runner starts at 0 facing +x).
std::string Wall(const std::string& tag, const std::string& components = "", int layer = 0) {
  return R"({"id": 20, "name": "Wall", "tag": ")" + tag + R"(", "layer": )" +
         std::to_string(layer) + R"(, "position": [4, 5, 0], "components": [
           {"type": "BoxCollider", "fields": {"size": [1, 20, 10]}})" +
         (components.empty() ? "" : ", " + components) + "]}";
}

class WallTest : public PlayerSceneTest {
 protected:
  explicit WallTest(float frameSeconds = 0.02f) : PlayerSceneTest(frameSeconds) {}

  // Jumps off the floor, then runs frames until the wall turns the runner or 0.6 s pass;
  // with tapAtContact the frame that reaches the wall has a tap.
  void JumpIntoWall(bool tapAtContact) {
    Land();
    TapFrame();
    for (int i = 0; i < Frames(0.6f); ++i) {
      // The move touches the wall when it ends within the mover's skin (0.08) of it.
      const bool reaching = 3.5f - (Position().x + 0.5f) < 17.0f * dt + 0.079f;
      if (reaching && tapAtContact) {
        TapFrame();
        return;
      }
      Step();
      if (reaching) return;
    }
  }
};

// One wall and what touching it in the air does.
struct WallCase {
  const char* name;
  std::string tag;
  std::string components;
  bool turns;
  bool setsLastCollider;
  bool keepsExtraJump;  // the extra jump of the ground jump survives the contact
};

using WallContactTest = AtFrameTimes<WallCase, WallTest>;

TEST_P(WallContactTest, AContactInTheAirTurnsByTheWallsRules) {
  const WallCase& c = C();
  LoadLevel(Wall(c.tag, c.components));
  player->finishingClamp = true;
  JumpIntoWall(false);
  ASSERT_FALSE(mover->isGrounded);
  EXPECT_NEAR(Yaw(), c.turns ? 270.0f : 90.0f, 1e-3f);
  EXPECT_EQ(player->lastCollider == &Find("Wall"), c.setsLastCollider);
  EXPECT_EQ(player->extraJump, c.keepsExtraJump);
  // Without a tap there is no wall jump: the runner slides down the wall.
  EXPECT_FALSE(player->jumpableExtraJump);
}

INSTANTIATE_TEST_SUITE_P(
    Walls, WallContactTest,
    WallContactTest::Params(
        {WallCase{"JumpWall", "Jump", "", true, true, true},
         WallCase{"JumpWallForbiddenSide", "Jump",
                  R"({"type": "JumpObjectProperty", "fields": {"justFromRight": true}})", false,
                  false, true},
         WallCase{"JumpWallAllowedSide", "Jump",
                  R"({"type": "JumpObjectProperty", "fields": {"justFromRight": false}})", true,
                  true, true},
         WallCase{"JumpWallEveryoneCanPass", "Jump",
                  R"({"type": "JumpObjectProperty", "fields": {"justFromRight": true,
                     "everyoneCanPass": true}})",
                  true, true, true},
         WallCase{"JumpWallAiCanPassIsNotForThePlayer", "Jump",
                  R"({"type": "JumpObjectProperty", "fields": {"justFromRight": true,
                     "aiCanPass": true}})",
                  false, false, true},
         WallCase{"TagThatOnlyBeginsWithJump", "JumpWall", "", false, false, true},
         WallCase{"SlidingWall", "IceSlidingWall", "", true, true, true},
         WallCase{"SlidingWallThatAllowsJumps", "Sliding",
                  R"({"type": "SlidingJumpObject", "fields": {"canJump": true}})", true, true,
                  true},
         WallCase{"SlidingWallWithoutJumps", "Sliding",
                  R"({"type": "SlidingJumpObject", "fields": {"canJump": false}})", true, false,
                  false}}),
    WallContactTest::Name);

TEST_F(WallTest, AForbiddenJumpWallStillEndsTheBarSlowdown) {
  LoadLevel(Wall("Jump", R"({"type": "JumpObjectProperty", "fields": {"justFromRight": true}})"));
  Land();
  TapFrame();
  player->finishingClamp = true;
  for (int i = 0; i < 40 && player->finishingClamp; ++i)
    Step();
  EXPECT_FALSE(player->finishingClamp);
  EXPECT_FALSE(mover->isGrounded);  // cleared by the wall, not by a landing
  EXPECT_NEAR(Yaw(), 90.0f, 1e-3f);
}

TEST_F(WallTest, ARunIntoAJumpWallOnTheGroundDoesNotTurn) {
  LoadLevel(Wall("Jump"));
  Land();
  Step(30);
  EXPECT_NEAR(Yaw(), 90.0f, 1e-3f);
  EXPECT_EQ(player->lastCollider, nullptr);
}

// A tap in the frame of the contact: the air jump (1.1 × jumpFroce) runs first and spends the
// extra jump, then the wall jump sets jumpFroce, gives the extra jump back as a plain one and
// sends the runner along the wall's normal. Each wall tag at each frame time.
class WallJumpTest : public WallTest,
                     public ::testing::WithParamInterface<std::tuple<const char*, float>> {
 protected:
  WallJumpTest() : WallTest(std::get<1>(GetParam())) {}
};

TEST_P(WallJumpTest, ATapInTheContactFrameJumpsOffTheWall) {
  LoadLevel(Wall(std::get<0>(GetParam())));
  RecordingSounds sounds(engine);
  JumpIntoWall(true);
  EXPECT_EQ(sounds.Count("wall_jump"), 1);
  EXPECT_NEAR(Yaw(), 270.0f, 1e-3f);
  EXPECT_FLOAT_EQ(player->verticalVelocity, 25.0f);
  EXPECT_TRUE(player->extraJump);
  EXPECT_TRUE(player->jumpableExtraJump);
  EXPECT_FLOAT_EQ(player->lastMove.x, -1.0f);
  EXPECT_FLOAT_EQ(player->lastMove.z, 0.0f);
  EXPECT_THAT(Triggers(), ::testing::Contains("Jumping"));
  // Away from the wall at full running speed.
  const float x = Position().x;
  Step();
  EXPECT_NEAR(Position().x - x, -17.0f * dt, 1e-3f);
  // The bonus air jump is a plain full-force one.
  TapFrame();
  EXPECT_NEAR(player->verticalVelocity, 25.0f - 25.0f * dt, 1e-4f);
  EXPECT_FALSE(player->jumpableExtraJump);
  EXPECT_FALSE(player->extraJump);
  EXPECT_EQ(sounds.Count("double_jump"), 1) << "the bonus jump";
  EXPECT_EQ(sounds.Count("wall_jump"), 1);
}

INSTANTIATE_TEST_SUITE_P(Walls, WallJumpTest,
                         ::testing::Combine(::testing::Values("Jump", "Sliding"),
                                            ::testing::ValuesIn(kFrameTimes)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)) + "_" +
                                  FpsName(std::get<1>(info.param));
                         });

// A "Jump" wall turned so that its face is not along x: leaning (a normal with a y part) or
// turned about y (a z part). Neither turns the runner, so it keeps pressing into the wall.
struct WallAngleCase {
  const char* name;
  Vector3 rotation;  // Euler angles of the wall, degrees
};

class WallJumpNormalTest : public WallTest, public ::testing::WithParamInterface<WallAngleCase> {};

TEST_P(WallJumpNormalTest, AWallJumpLeavesAlongTheNormalInTheDepthPlane) {
  const Vector3 r = GetParam().rotation;
  LoadLevel(R"({"id": 20, "name": "Wall", "tag": "Jump", "position": [4, 5, 0], "rotation": [)" +
            Num(r.x) + ", " + Num(r.y) + ", " + Num(r.z) + R"(], "components": [
               {"type": "BoxCollider", "fields": {"size": [1, 20, 10]}}]})");
  JumpIntoWall(false);
  for (int i = 0; i < 5 && player->lastCollider != &Find("Wall"); ++i)
    Step();
  ASSERT_EQ(player->lastCollider, &Find("Wall"));
  ASSERT_FALSE(mover->isGrounded);
  TapFrame();
  // The face toward the runner: the wall's -x side.
  const Vector3 n = -Find("Wall").GetTransform().Right();
  EXPECT_FLOAT_EQ(player->verticalVelocity, 25.0f);
  EXPECT_TRUE(player->jumpableExtraJump);
  EXPECT_TRUE(Vector3::ApproxEqual(player->lastMove, {n.x, n.y, 0}, 1e-3f))
      << player->lastMove.ToString() << " normal " << n.ToString();
}

INSTANTIATE_TEST_SUITE_P(Walls, WallJumpNormalTest,
                         ::testing::Values(WallAngleCase{"Leaning", {0, 0, 8}},
                                           WallAngleCase{"TurnedAboutY", {0, 20, 0}},
                                           WallAngleCase{"LeaningAndTurned", {0, -15, 10}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WallTest, ASlidingWallWithoutJumpsRefusesTheTapInTheContactFrame) {
  LoadLevel(Wall("Sliding", R"({"type": "SlidingJumpObject", "fields": {"canJump": false}})"));
  JumpIntoWall(true);
  EXPECT_NEAR(Yaw(), 270.0f, 1e-3f);
  EXPECT_FALSE(player->extraJump);
  EXPECT_FALSE(player->jumpableExtraJump);
  EXPECT_NE(player->verticalVelocity, 25.0f);
}

// A surface normal and the yaw it leaves (only normals exactly along x turn; a turn clears the
// pitch and roll).
struct NormalCase {
  const char* name;
  Vector3 normal;
  bool turns;
  float yaw;
};

class NormalTest : public PlayerSceneTest, public ::testing::WithParamInterface<NormalCase> {};

TEST_P(NormalTest, OnlyNormalsAlongXTurnTheRunner) {
  LoadLevel();
  Step();
  player->GetTransform().SetEulerAngles({10, 90, 5});
  player->ChangeDirectionBasedOnJump(GetParam().normal);
  const Vector3 euler = player->GetTransform().EulerAngles();
  EXPECT_NEAR(euler.y, GetParam().yaw, 1e-3f);
  if (GetParam().turns) {
    EXPECT_NEAR(euler.x, 0.0f, 1e-3f);
    EXPECT_NEAR(euler.z, 0.0f, 1e-3f);
  } else {
    EXPECT_NEAR(euler.x, 10.0f, 1e-3f);
  }
}

INSTANTIATE_TEST_SUITE_P(Normals, NormalTest,
                         ::testing::Values(NormalCase{"MinusX", {-1, 0, 0}, true, 270},
                                           NormalCase{"PlusX", {1, 0, 0}, true, 90},
                                           NormalCase{"LongMinusX", {-3, 0, 0}, true, 270},
                                           NormalCase{"AlmostX", {0.99f, 0.14f, 0}, false, 90},
                                           NormalCase{
                                               "SlightlyDeep", {-0.999f, 0, 0.045f}, false, 90},
                                           NormalCase{"Zero", {0, 0, 0}, false, 90}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WallTest, ATiltedWallDoesNotTurnTheRunner) {
  // Leaning 8 degrees: its face's normal has a y part.
  LoadLevel(R"({"id": 20, "name": "Wall", "tag": "Jump", "position": [4, 5, 0],
               "rotation": [0, 0, 8], "components": [
               {"type": "BoxCollider", "fields": {"size": [1, 20, 10]}}]})");
  JumpIntoWall(false);
  EXPECT_NEAR(Yaw(), 90.0f, 1e-3f);
  EXPECT_EQ(player->lastCollider, &Find("Wall"));
}

// Where the runner is, where it was and where the target is, along x.
struct SideCase {
  float x, lastX, targetX;
  bool canChange;
};

class CanChangeDirectionTest : public PlayerSceneTest,
                               public ::testing::WithParamInterface<SideCase> {};

TEST_P(CanChangeDirectionTest, FalseExactlyWhenTheRunnerMovedAwayFromTheTarget) {
  const SideCase& c = GetParam();
  LoadLevel();
  Step();
  player->GetTransform().SetPosition({c.x, 1, 0});
  player->lastPosition = {c.lastX, 1, 0};
  EXPECT_EQ(player->CanChangeDirection({c.targetX, 0, 0}), c.canChange);
}

INSTANTIATE_TEST_SUITE_P(Sides, CanChangeDirectionTest,
                         ::testing::Values(SideCase{0, -1, 5, true},   // toward +x target
                                           SideCase{0, 0, 5, true},    // standing still
                                           SideCase{0, 1, 5, false},   // away from +x target
                                           SideCase{5, 9, 5, true},    // at the target's x
                                           SideCase{0, 1, -5, true},   // toward -x target
                                           SideCase{0, -1, -5, false}  // away from -x target
                                           ));

// The backward wall ray: a wall within 2 units behind, in the air, approached in the last frame,
// faces the runner away from it (here: the pitch is cleared).
struct BackRayCase {
  const char* name;
  float wallGap;  // units from the runner to the wall face behind it
  int layer;
  bool grounded;  // the runner stands on a floor
  float travelX;  // the runner's travel along x (lastMove)
  std::string components;
  bool acts;
};

class BackRayTest : public PlayerSceneTest, public ::testing::WithParamInterface<BackRayCase> {};

TEST_P(BackRayTest, AWallBehindActsOnlyInTheAirAndWhenApproached) {
  const BackRayCase& c = GetParam();
  const float y = c.grounded ? 1.1f : 40.0f;
  const float faceX = -c.wallGap;
  LoadLevel(
      R"({"id": 20, "name": "WallBehind", "tag": "Untagged", "layer": )" + std::to_string(c.layer) +
          R"(, "position": [)" + Num(faceX - 0.5f) +
          R"(, 20, 0], "components": [{"type": "BoxCollider", "fields": {"size": [1, 80, 10]}})" +
          (c.components.empty() ? "" : ", " + c.components) + "]}",
      {0, y, 0}, 90, c.grounded);
  if (c.grounded) Land();
  Step();
  player->GetTransform().SetPosition({0, y, 0});
  player->GetTransform().SetEulerAngles({0, 90, 6});
  player->lastMove = {c.travelX, 0, 0};
  player->lastPosition = {-c.travelX * 0.01f, y, 0};
  player->stopMoveWithController = true;  // hold still: lastPosition gives the approach
  player->Raycasting();
  EXPECT_NEAR(player->GetTransform().EulerAngles().z, c.acts ? 0.0f : 6.0f, 1e-3f);
  EXPECT_NEAR(Yaw(), 90.0f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Rays, BackRayTest,
    ::testing::Values(
        BackRayCase{"InTheAirApproaching", 1.5f, 9, false, -1, "", true},
        BackRayCase{"MovingAway", 1.5f, 9, false, 1, "", false},
        BackRayCase{"Grounded", 1.5f, 9, true, -1, "", false},
        BackRayCase{"BeyondTwoUnits", 2.1f, 9, false, -1, "", false},
        BackRayCase{"NotOnTheWallLayer", 1.5f, 0, false, -1, "", false},
        BackRayCase{"ForbiddenSide", 1.5f, 9, false, -1,
                    R"({"type": "JumpObjectProperty", "fields": {"justFromRight": false}})", false},
        BackRayCase{"AllowedSide", 1.5f, 9, false, -1,
                    R"({"type": "JumpObjectProperty", "fields": {"justFromRight": true}})", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Ramps as floor pieces on the slide layer, x from 4 to 8, 12 to 16 and 16 to 20.
std::string Ramp(int id, const std::string& name, float centerX, const std::string& looking) {
  return R"({"id": )" + std::to_string(id) + R"(, "name": ")" + name +
         R"(", "layer": 12, "position": [)" + Num(centerX) + R"(, -0.49, 0], "components": [
           {"type": "BoxCollider", "fields": {"size": [4, 1, 10]}},
           {"type": "SlideObject", "fields": {"playerLooking": ")" +
         looking + R"("}}]})";
}

using SlideTest = PlayerSceneTest;
class SlideRampsTest : public AtFrameTime {};

TEST_P(SlideRampsTest, EachRampSetsSlideOnceAndTheNextRampGivesItsHeading) {
  LoadLevel(Ramp(20, "RampA", 6, "right") + ", " + Ramp(21, "RampB", 14, "right") + ", " +
            Ramp(22, "RampC", 18, "left"));
  Land();
  Triggers();
  RecordingSounds sounds(engine);
  int slides = 0;
  // Onto ramp A: one "Slide" while the ray keeps finding it, at 1.5 times the speed.
  while (Position().x < 7.5f) {
    Step();
    for (const auto& t : Triggers())
      slides += t == "Slide";
  }
  EXPECT_EQ(slides, 1);
  EXPECT_EQ(sounds.Count("slide"), 1);
  EXPECT_TRUE(player->sliding);
  EXPECT_EQ(player->lastRay, &Find("RampA").GetTransform());
  float x = Position().x;
  Step();
  EXPECT_NEAR(Position().x - x, 25.5f * dt, 1e-3f);
  // Off the ramp: the slide ends.
  while (Position().x < 11.0f)
    Step();
  EXPECT_FALSE(player->sliding);
  EXPECT_EQ(player->lastRay, nullptr);
  Triggers();
  // Onto B: "Slide" again; straight from B onto C: again, with C's heading.
  slides = 0;
  while (player->lastRay != &Find("RampB").GetTransform() && Position().x < 16.0f) {
    Step();
    for (const auto& t : Triggers())
      slides += t == "Slide";
  }
  EXPECT_EQ(slides, 1);
  for (int i = 0; i < Frames(0.6f) && Yaw() < 180.0f; ++i) {
    Step();
    for (const auto& t : Triggers())
      slides += t == "Slide";
  }
  EXPECT_EQ(slides, 2);
  EXPECT_NEAR(Yaw(), 270.0f, 1e-3f);
  EXPECT_EQ(player->lastRay, &Find("RampC").GetTransform());
  EXPECT_TRUE(errors.empty());
}

INSTANTIATE_TEST_SUITE_P(FrameTimes, SlideRampsTest, ::testing::ValuesIn(kFrameTimes),
                         AtFrameTime::Name);

TEST_F(SlideTest, TheEndOfASlideRestoresTheSpeedWhenTheStateEnds) {
  LoadLevel(Ramp(20, "RampA", 6, "right"));
  Land();
  while (!player->sliding && Position().x < 8)
    Step();
  ASSERT_TRUE(player->sliding);
  EnterState("Sliding");
  animator->SetSpeed(0.5f);
  player->speed = 3.0f;
  while (player->sliding && Position().x < 12)
    Step();
  ASSERT_FALSE(player->sliding);
  // The routine waits for the state's clip (1 s long) to end.
  EXPECT_TRUE(player->checkedAnimationIsRunning);
  Step(5);
  EXPECT_FLOAT_EQ(animator->GetSpeed(), 0.5f);
  Step(120);
  EXPECT_FLOAT_EQ(animator->GetSpeed(), 1.0f);
}

TEST_F(SlideTest, ASlideLayerPieceWithoutSlideObjectIsIgnoredWithOneErrorLine) {
  LoadLevel(R"({"id": 20, "name": "BareRamp", "layer": 12, "position": [6, -0.49, 0],
               "components": [{"type": "BoxCollider", "fields": {"size": [4, 1, 10]}}]})");
  Land();
  Step(40);
  EXPECT_GT(Position().x, 10.0f);
  EXPECT_FALSE(player->sliding);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("BareRamp"), std::string::npos);
}

// A pad as a floor piece from x = 4 to 8.
std::string Pad(const std::string& tag, const std::string& fields, bool withComponent = true) {
  return R"({"id": 20, "name": "Pad", "tag": ")" + tag +
         R"(", "position": [6, -0.45, 0], "components": [
           {"type": "BoxCollider", "fields": {"size": [4, 1, 10]}})" +
         (withComponent ? R"(, {"type": "SuperJumpObject", "fields": {)" + fields + "}}" : "") +
         "]}";
}

using PadTest = PlayerSceneTest;
class PadJumpTest : public AtFrameTime {};

TEST_P(PadJumpTest, StandingOnAPadThrowsTheRunnerUpInTheNextGroundedFrame) {
  LoadLevel(Pad("BouncySuperForcePad", R"("mySuperForce": 40)"));
  Land();
  // Running onto the pad: the grounded contact arms the jump.
  for (int i = 0; i < Frames(0.8f) && player->lastCollider != &Find("Pad"); ++i) {
    Step();
    ASSERT_LE(player->verticalVelocity, 0.0f) << "no jump before the pad";
  }
  ASSERT_EQ(player->lastCollider, &Find("Pad"));
  EXPECT_TRUE(player->superJumpEnable);
  EXPECT_FLOAT_EQ(player->superJumpForce, 40.0f);
  ASSERT_TRUE(mover->isGrounded);
  // The next grounded frame jumps at the pad's force; the first frame in the air drops the arm.
  const float y = Position().y;
  Step();
  EXPECT_FLOAT_EQ(player->verticalVelocity, 40.0f);
  EXPECT_NEAR(Position().y - y, 40 * dt, 1e-3f);
  Step();
  EXPECT_FALSE(mover->isGrounded);
  EXPECT_FALSE(player->superJumpEnable);
  EXPECT_NEAR(player->verticalVelocity, 40.0f - 25 * dt, 1e-4f);
  EXPECT_FALSE(player->freezeX);
  Step(Frames(0.4f));
  EXPECT_GT(Position().x, 8.0f);
}

INSTANTIATE_TEST_SUITE_P(FrameTimes, PadJumpTest, ::testing::ValuesIn(kFrameTimes),
                         AtFrameTime::Name);

TEST_F(PadTest, AFreezingPadStopsTheXMotionAndSetsTheHeading) {
  LoadLevel(Pad("SuperForce", R"("mySuperForce": 30, "freezeXPosition": true,
                                 "playerDirectionLeft": true)"));
  Land();
  for (int i = 0; i < 40 && !player->freezeX; ++i)
    Step();
  ASSERT_TRUE(player->freezeX);
  EXPECT_NEAR(Yaw(), 270.0f, 1e-3f);
  const float x = Position().x;
  Step(60);
  EXPECT_FLOAT_EQ(Position().x, x);  // up and down on the spot
}

TEST_F(PadTest, APadTouchedInTheAirDoesNothing) {
  LoadLevel(Wall("SuperForce", R"({"type": "SuperJumpObject", "fields": {"mySuperForce": 40}})"));
  Land();
  TapFrame();
  for (int i = 0; i < 20; ++i) {
    Step();
    EXPECT_FALSE(player->superJumpEnable);
  }
  EXPECT_NEAR(Yaw(), 90.0f, 1e-3f);
  EXPECT_EQ(player->lastCollider, nullptr);
}

TEST_F(PlayerSceneTest, TwoMalformedPiecesMetInTurnAreLoggedOnceEach) {
  // Every frame the runner stands on a pad without SuperJumpObject (its move meets it) and the
  // slide ray finds a slide-layer piece without SlideObject below it.
  LoadLevel(Pad("SuperForce", "", false) +
            R"(, {"id": 21, "name": "BareSlide", "layer": 12, "position": [6, -1.5, 0],
               "components": [{"type": "BoxCollider", "fields": {"size": [4, 1, 10]}}]})");
  Land();
  Step(60);
  EXPECT_GT(Position().x, 10.0f);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_THAT(errors, ::testing::UnorderedElementsAre(::testing::HasSubstr("'Pad'"),
                                                      ::testing::HasSubstr("'BareSlide'")));
}

TEST_F(PadTest, APadWithoutSuperJumpObjectIsIgnoredWithOneErrorLine) {
  LoadLevel(Pad("SuperForce", "", false));
  Land();
  Step(40);
  EXPECT_FALSE(player->superJumpEnable);
  EXPECT_LE(player->verticalVelocity, 0.0f);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("'Pad'"), std::string::npos);
}

}  // namespace
}  // namespace lapdash::testing
