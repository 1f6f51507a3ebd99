// The AI runner in trigger volumes on real scene files: climbing bars, ropes, poles, hand-holds,
// pools and slide ramps, the lastCollider rules, and malformed pieces and runners.
#include <algorithm>
#include <string>
#include <vector>

#include "ai/ai_scene_fixture.h"
#include "platform/render/renderer.h"

namespace lapdash::testing {
namespace {

using ::testing::HasSubstr;

TEST_F(AiSceneTest, ABarEnteredFromTheGroundLiftsThePlacesTheRunnerAndLetsGoAtItsTop) {
  // A bar at x 5 up to y 8 that carries the runner up, facing +x.
  LoadLevel(
      Box(20, "Bar", "TirmanmaCubugu", 5, 4, {4, 8, 4}, true,
          R"({"type": "TirmanmaCubugu", "fields": {"playerLooks": "right", "moveUp": true}})"));
  Land();
  float y = Position().y;
  bool grounded = mover->isGrounded;
  while (!ai->holdingToClamp && Position().x < 6) {
    y = Position().y;
    grounded = mover->isGrounded;
    Step();
  }
  ASSERT_TRUE(ai->holdingToClamp);
  ASSERT_TRUE(grounded);
  // Lifted by one move of 10 units per second over the catching physics step, placed 1.5 on
  // the near side of the bar, facing its way.
  EXPECT_NEAR(Position().y, y + 10 * 0.02f, 1e-3f);
  EXPECT_NEAR(Position().x, 3.5f, 1e-4f);
  EXPECT_NEAR(Yaw(), 90, 1e-3f);
  EXPECT_EQ(State(), AnimationState::Clamp);
  EXPECT_TRUE(ai->moveToUpWards);
  // The placing tween (0.02 s) has ended within the frame; then the runner climbs.
  EXPECT_FALSE(ai->stopMoveWithController);
  // Off the top of the volume: forward and up, keeping the climbing speed under gravity.
  while (ai->holdingToClamp && Position().y < 20)
    Step();
  ASSERT_FALSE(ai->holdingToClamp);
  EXPECT_EQ(ai->lastCollider, &Find("Bar").GetTransform());
  EXPECT_EQ(State(), AnimationState::Falling);
  EXPECT_GT(ai->verticalVelocity, 19 - 25 * 2 * 0.02f);
  EXPECT_FLOAT_EQ(ai->lastMove.x, 8);  // the horizontal direction of (10, 16, 0), at speed 8
  const float x = Position().x;
  Step(5);
  EXPECT_GT(Position().x, x + 0.5f);
}

// A rope rig: a parent tilted up by 10 degrees with both ends, the rope volume at x 0..10.
const std::string kRope =
    R"({"id": 30, "name": "RopeRig", "position": [5, 2, 0], "rotation": [0, 0, -10]},
       {"id": 31, "name": "Right", "parent": 30, "position": [5, 0, 0]},
       {"id": 32, "name": "Left", "parent": 30, "position": [-5, 0, 0]}, )" +
    Box(33, "Rope", "Rope", 0, 0, {10, 4, 4}, true, "", R"("parent": 30,)");

TEST_F(AiSceneTest, ARopeCarriesTheRunnerAlongItsTiltAndTheDepthIsTweenedBackOnLeaving) {
  // Carried into the rope in the air by its last move.
  LoadLevel(kRope, {-3, 4, 0});
  ai->lastMove = {8, 0, 0};
  while (!ai->holdingToRope && Position().x < 5)
    Step();
  ASSERT_TRUE(ai->holdingToRope);
  EXPECT_EQ(State(), AnimationState::Hold);
  EXPECT_NEAR(ai->GetTransform().EulerAngles().x, 350, 1e-3f);
  // Something pushed the runner off its depth meanwhile.
  Vector3 p = Position();
  p.z = 0.7f;
  Place(p);
  while (ai->holdingToRope && Position().y < 30)
    Step();
  ASSERT_FALSE(ai->holdingToRope);
  EXPECT_EQ(ai->lastCollider, &Find("Rope").GetTransform());
  EXPECT_EQ(State(), AnimationState::Jumping);
  EXPECT_NEAR(ai->GetTransform().EulerAngles().x, 0, 1e-3f);
  EXPECT_TRUE(ai->stopMoveWithController);
  Step(3);
  EXPECT_FALSE(ai->stopMoveWithController);
  EXPECT_NEAR(Position().z, 0, 1e-4f);
}

TEST_F(AiSceneTest, ARopeThatIsTheLastPieceIsNotCaughtAndLeavingItForgetsIt) {
  LoadLevel(kRope, {-3, 1.1f, 0});
  ai->lastCollider = &Find("Rope").GetTransform();
  for (int i = 0; i < Frames(2) && Position().x < 12; ++i) {
    Step();
    ASSERT_FALSE(ai->holdingToRope);
  }
  EXPECT_GT(Position().x, 10.5f);
  EXPECT_EQ(ai->lastCollider, nullptr);
}

TEST_F(AiSceneTest, APoleHidesTheWholeModelForItsRideAndReleasesTheRunnerAtTheBottom) {
  // The pole at x 4 turns the runner to -x and carries it to the bottom at (-10, 12).
  LoadLevel(
      R"({"id": 30, "name": "PoleRig", "position": [0, 0, 0]},
               {"id": 31, "name": "Bottom", "parent": 30, "position": [-10, 12, 0]}, )" +
      Box(32, "Pole", "Direk", 4, 1.5f, {1, 3, 4}, true,
          R"({"type": "Direk", "fields": {"playerDirection": "Left", "transportToBottom": true}})",
          R"("parent": 30,)"));
  auto* body = Find("Model").GetComponent<Renderer>();
  auto* head = Find("ModelHead").GetComponent<Renderer>();
  head->SetEnabled(false);  // off before the ride: stays off after it
  while (!ai->stopMoveWithController && Position().x < 6)
    Step();
  ASSERT_TRUE(ai->stopMoveWithController);
  EXPECT_FALSE(body->IsEnabled());
  EXPECT_NEAR(Yaw(), 270, 1e-3f);
  EXPECT_EQ(ai->lastCollider, &Find("Pole").GetTransform());
  int frames = 0;
  while (ai->stopMoveWithController && frames++ < 100)
    Step();
  // 0.8 s, to within the frame the tween ends in.
  EXPECT_NEAR(frames * dt, 0.8f, 2 * dt);
  EXPECT_TRUE(body->IsEnabled());
  EXPECT_FALSE(head->IsEnabled());
  EXPECT_EQ(State(), AnimationState::Jumping);
  // Moved at once 2 along its heading (-x) and 2 down from the bottom point.
  EXPECT_NEAR(Position().x, -12, 1e-3f);
  EXPECT_NEAR(Position().y, 10, 1e-3f);
  EXPECT_EQ(ai->lastMove, Vector3());
  // Then straight down.
  Step(5);
  EXPECT_NEAR(Position().x, -12, 1e-3f);
  EXPECT_LT(Position().y, 10);
}

// A volume the runner runs through and whether leaving it keeps lastCollider.
struct PassCase {
  const char* name;
  std::string volume;
  bool keeps;
};

class PassThroughTest : public AiSceneTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(PassThroughTest, LeavingAVolumeForgetsTheLastPieceUnlessItIsARunner) {
  const PassCase& c = GetParam();
  LoadLevel(c.volume);
  ai->lastCollider = &Find("Floor").GetTransform();
  while (Position().x < 8)
    Step();
  EXPECT_EQ(ai->lastCollider == &Find("Floor").GetTransform(), c.keeps);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// Another runner standing at depth 3 whose sensor volume reaches the runner's depth.
std::string OtherRunner(const std::string& controller) {
  return R"({"id": 20, "name": "Other", "position": [4, 1.05, 3], "rotation": [0, 0, 0],
             "components": [
               {"type": "CharacterMover", "fields": {"height": 2, "radius": 0.5}},
               {"type": "BoxCollider", "fields": {"size": [1, 2, 8], "isTrigger": true}},
               )" +
         controller + "]}";
}

INSTANTIATE_TEST_SUITE_P(
    Ai, PassThroughTest,
    ::testing::Values(
        PassCase{"AnotherAiRunner",
                 OtherRunner(R"({"type": "AIController", "fields": {"runEffect": 5, "speed": 0}},
                     {"type": "CharacterAnimations", "fields": {"thisAnimator": 2}})"),
                 true},
        PassCase{"ThePlayersRunner",
                 OtherRunner(R"({"type": "PlayerController", "fields": {"newAnimator": 2}})"),
                 true},
        PassCase{"PlainVolume", Box(20, "Sensor", "", 4, 1, {1, 2, 4}, true), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AiSceneTest, HandHoldsPoolsAndSlideRampVolumesSetTheirModesAndEndThemOnLeaving) {
  // Hand-holds at x 4..8 reached in the air, then a pool and a slide-ramp volume on the floor.
  LoadLevel(Box(20, "Holds", "Hold", 6, 3, {4, 2, 4}, true) + ", " +
                Box(21, "Pool", "Pool", 14, 1, {2, 2, 4}, true) + ", " +
                Box(22, "Chute", "Kaydirak", 20, 1, {2, 2, 4}, true),
            {2, 3, 0});
  ai->lastMove = {8, 0, 0};
  while (!ai->holdingToLadder && Position().x < 5)
    Step();
  ASSERT_TRUE(ai->holdingToLadder);
  EXPECT_EQ(State(), AnimationState::Hold);
  EXPECT_FLOAT_EQ(animator->GetSpeed(), 2);
  EXPECT_FALSE(ai->extraJump);
  EXPECT_EQ(ai->lastCollider, &Find("Holds").GetTransform());
  const float y = Position().y;
  while (ai->holdingToLadder && Position().x < 10)
    Step();
  // No gravity on the holds (one frame of it after leaving them).
  EXPECT_NEAR(Position().y, y, 25 * 0.02f * 0.02f + 1e-4f);
  EXPECT_FALSE(ai->holdingToLadder);
  EXPECT_FLOAT_EQ(animator->GetSpeed(), 1);
  EXPECT_EQ(State(), AnimationState::Jumping);
  while (!ai->insideOfPool && Position().x < 15)
    Step();
  EXPECT_TRUE(ai->insideOfPool);
  while (ai->insideOfPool && Position().x < 17)
    Step();
  EXPECT_FALSE(ai->insideOfPool);
  while (ai->lastCollider != &Find("Chute").GetTransform() && Position().x < 21)
    Step();
  EXPECT_EQ(ai->lastCollider, &Find("Chute").GetTransform());
  while (Position().x < 21.6f)
    Step();
  // Left: running again; the ramp stays the last piece.
  EXPECT_EQ(State(), AnimationState::Running);
  EXPECT_EQ(ai->lastCollider, &Find("Chute").GetTransform());
}

// A piece lacking what the runner needs: one error line naming it, the runner goes on.
struct MalformedCase {
  const char* name;
  std::string objects;
  const char* piece;
};

class MalformedPieceTest : public AiSceneTest,
                           public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedPieceTest, AMalformedPieceIsLoggedOnceAndIgnored) {
  const MalformedCase& c = GetParam();
  LoadLevel(c.objects);
  for (int i = 0; i < Frames(1.5f); ++i)
    Step();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr(std::string("'") + c.piece + "'"));
  EXPECT_FALSE(ai->holdingToRope || ai->holdingToClamp || ai->superJump || ai->sliding);
  EXPECT_GT(Position().x, 10);
}

INSTANTIATE_TEST_SUITE_P(
    Ai, MalformedPieceTest,
    ::testing::Values(
        MalformedCase{"RopeWithoutEnds",
                      R"({"id": 30, "name": "RopeRig", "position": [5, 1, 0]},
                         {"id": 31, "name": "Right", "parent": 30}, )" +
                          Box(33, "Rope", "Rope", 0, 0, {2, 2, 4}, true, "", R"("parent": 30,)"),
                      "Rope"},
        MalformedCase{"PoleWithoutBottom",
                      R"({"id": 30, "name": "PoleRig", "position": [5, 1, 0]}, )" +
                          Box(32, "Pole", "Direk", 0, 0, {1, 2, 4}, true,
                              R"({"type": "Direk", "fields": {"transportToBottom": true}})",
                              R"("parent": 30,)"),
                      "Pole"},
        MalformedCase{"PoleWithoutDirek", Box(20, "Pole", "Direk", 5, 1, {1, 2, 4}, true), "Pole"},
        MalformedCase{"SlideLayerWithoutSlideObject",
                      Box(20, "Chute", "", 5, -0.4f, {4, 1, 4}, false, "", R"("layer": 12,)"),
                      "Chute"},
        MalformedCase{"PadWithoutSuperJumpObject",
                      Box(20, "Pad", "SuperForce", 5, -0.4f, {4, 1, 4}, false), "Pad"},
        MalformedCase{"BarWithoutTirmanmaCubugu",
                      Box(20, "Bar", "TirmanmaCubugu", 5, 1, {1, 2, 4}, true), "Bar"}),
    [](const auto& info) { return std::string(info.param.name); });

// A runner lacking a part: one error line naming it, and it does nothing.
struct MalformedRunnerCase {
  const char* name;
  std::string components;
};

class MalformedRunnerTest : public AiSceneTest,
                            public ::testing::WithParamInterface<MalformedRunnerCase> {};

TEST_P(MalformedRunnerTest, ARunnerWithoutAPartIsLoggedOnceAndStandsStill) {
  LoadLevel("", {0, 1.1f, 0}, 90, true, "", GetParam().components);
  const Vector3 p = Position();
  Step(Frames(1));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr("'AI'"));
  EXPECT_TRUE(ai->Ignored());
  EXPECT_EQ(Position(), p);
  EXPECT_FALSE(ai->IsInvoking());
}

INSTANTIATE_TEST_SUITE_P(
    Ai, MalformedRunnerTest,
    ::testing::Values(
        MalformedRunnerCase{"NoMover", R"({"type": "AIController", "fields": {"runEffect": 5}},
             {"type": "CharacterAnimations", "fields": {"thisAnimator": 2}})"},
        MalformedRunnerCase{"NoRunEffect",
                            R"({"type": "CharacterMover", "fields": {"height": 2, "radius": 0.5}},
             {"type": "AIController"},
             {"type": "CharacterAnimations", "fields": {"thisAnimator": 2}})"},
        MalformedRunnerCase{"NoCharacterAnimations",
                            R"({"type": "CharacterMover", "fields": {"height": 2, "radius": 0.5}},
             {"type": "AIController", "fields": {"runEffect": 5}})"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lapdash::testing
