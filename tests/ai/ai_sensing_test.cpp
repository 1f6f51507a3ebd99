// The AI runner's senses on real scene files: the slide ray below, the 10-unit look-ahead and
// the order of its tests, and the mover contacts with walls, sliding walls and pads.
#include <string>
#include <vector>

#include "ai/ai_scene_fixture.h"
#include "platform/math/random.h"

namespace lapdash::testing {
namespace {

TEST_F(AiSceneTest, ASlideRampBelowSetsItsHeadingAndSpeedUntilTheRunnerLeavesIt) {
  // Floor, a flat ramp (slide layer) at x 2..6 that faces +x, floor again; the runner comes from
  // the right facing -x.
  LoadLevel(Box(20, "FloorA", "", -49, -0.5f, {102, 1, 10}, false) + ", " +
                Box(21, "Ramp", "", 4, -0.5f, {4, 1, 10}, false,
                    R"({"type": "SlideObject", "fields": {"playerLooking": "right"}})",
                    R"("layer": 12,)") +
                ", " + Box(22, "FloorB", "", 53, -0.5f, {94, 1, 10}, false),
            {8, 1.1f, 0}, -90, false);
  while (!ai->sliding && Position().x > 0)
    Step();
  ASSERT_TRUE(ai->sliding);
  EXPECT_NEAR(Yaw(), 90, 1e-3f);
  EXPECT_FLOAT_EQ(ai->speed, 12);  // 1.5 x the start speed 8
  EXPECT_EQ(State(), AnimationState::Slide);
  EXPECT_EQ(ai->lastRayForSlider, &Find("Ramp").GetTransform());
  // A clip froze the playback and another freeze is due: leaving the ramp undoes both.
  ai->FreezeAnimationSpeed();
  ai->Invoke("FreezeAnimationSpeed", 5);
  EXPECT_FLOAT_EQ(animator->GetSpeed(), 0);
  while (ai->sliding && Position().x < 20)
    Step();
  ASSERT_FALSE(ai->sliding);
  EXPECT_GT(Position().x, 6);
  EXPECT_FLOAT_EQ(ai->speed, 8);
  EXPECT_FLOAT_EQ(animator->GetSpeed(), 1);
  EXPECT_FALSE(ai->IsInvoking("FreezeAnimationSpeed"));
  EXPECT_EQ(ai->lastRayForSlider, nullptr);
}

TEST_F(AiSceneTest, AFreezeFromAClipOutsideASlideLeavesThePlaybackSpeed) {
  LoadLevel();
  ai->FreezeAnimationSpeed();
  EXPECT_FLOAT_EQ(animator->GetSpeed(), 1);
  ai->sliding = true;
  ai->FreezeAnimationSpeed();
  EXPECT_FLOAT_EQ(animator->GetSpeed(), 0);
}

// The look-ahead, called on a standing runner with a piece moved 5 units ahead of it.
class LookAheadTest : public AiSceneTest {
 protected:
  // Loads the level with pieces far away (ids 20 up, named as given), runner standing at x 0.
  void Load(const std::string& pieces) {
    LoadLevel(pieces, {0, 1.1f, 0}, 90, true, R"("speed": 0)");
    Land();
    Reset();
  }
  // Moves a piece to x in front of the runner, at its height.
  void Put(const std::string& name, float x) {
    Find(name).GetTransform().SetPosition({x, Position().y, 0});
  }
  // Clears what the late steps of landing left.
  void Reset() {
    ai->verticalVelocity = 0;
    ai->extraJump = false;
    ai->CancelInvoke("ExtraJumping");
    states->currentState = AnimationState::Running;
  }
  // A piece far away.
  static std::string Piece(int id, const std::string& name, const std::string& tag,
                           bool trigger = false) {
    return Box(id, name, tag, 0, 40, {1, 3, 4}, trigger);
  }
};

// The runner's situation, the piece's tag and what one late step does.
struct AheadCase {
  const char* name;
  const char* tag;
  bool grounded;
  bool extraJump;
  bool cantJump;
  bool onBar;
  bool lastRayIsPiece;  // the piece is lastRay already
  bool lastRayIsOther;  // lastRay holds another object
  float vv;             // verticalVelocity after the step
  bool extraJumpAfter;  // extraJump after it
  bool jumping;         // "Jumping" requested
  bool extraJumping;    // an ExtraJumping call is pending
  int lastRay;          // 0: none, 1: the piece, 2: the other object
};

class LookAheadCaseTest : public LookAheadTest, public ::testing::WithParamInterface<AheadCase> {};

TEST_P(LookAheadCaseTest, EachPieceAheadGivesItsJumpUnlessTheRunnerMayNotJump) {
  const AheadCase& c = GetParam();
  Load(Piece(20, "Piece", c.tag) + ", " + Piece(21, "Other", "JustJump"));
  Put("Piece", 5);
  ai->extraJump = c.extraJump;
  ai->cantJump = c.cantJump;
  ai->holdingToClamp = c.onBar;
  if (c.lastRayIsPiece) ai->lastRay = &Find("Piece").GetTransform();
  if (c.lastRayIsOther) ai->lastRay = &Find("Other").GetTransform();
  mover->isGrounded = c.grounded;
  ai->RayCasting();
  EXPECT_FLOAT_EQ(ai->verticalVelocity, c.vv);
  EXPECT_EQ(ai->extraJump, c.extraJumpAfter);
  EXPECT_EQ(State() == AnimationState::Jumping, c.jumping);
  EXPECT_EQ(ai->IsInvoking("ExtraJumping"), c.extraJumping);
  const Transform* lastRay = c.lastRay == 0   ? nullptr
                             : c.lastRay == 1 ? &Find("Piece").GetTransform()
                                              : &Find("Other").GetTransform();
  EXPECT_EQ(ai->lastRay, lastRay);
}

INSTANTIATE_TEST_SUITE_P(
    Ai, LookAheadCaseTest,
    ::testing::Values(
        // name, tag, grounded, extraJump, cantJump, onBar, lastRay piece/other,
        //   -> vv, extraJump, Jumping, ExtraJumping pending, lastRay
        AheadCase{"JumpWallFromTheGround", "Jump", true, false, false, false, false, false, 8, true,
                  true, false, 0},
        AheadCase{"JumpWallInTheAir", "Jump", false, false, false, false, false, false, 0, false,
                  false, false, 0},
        AheadCase{"JumpWallBlockedByAPad", "Jump", true, false, true, false, false, false, 0, false,
                  false, false, 0},
        AheadCase{"JumpWallOnABar", "Jump", true, false, false, true, false, false, 0, false, false,
                  false, 0},
        AheadCase{"ObstacleFromTheGround", "JustJump", true, false, false, false, false, true, 8,
                  false, true, true, 1},
        AheadCase{"ObstacleInTheAirWithAJumpLeft", "JustJump", false, true, false, false, false,
                  false, 8, true, true, true, 1},
        // In the air with no jump left the step ends: lastRay is left as it was.
        AheadCase{"ObstacleInTheAirWithoutAJump", "JustJump", false, false, false, false, false,
                  true, 0, false, false, false, 2},
        AheadCase{"ObstacleJustJumpedAt", "JustJump", true, false, false, false, true, false, 0,
                  false, false, false, 0},
        AheadCase{"ObstacleBlockedByAPad", "JustJump", true, false, true, false, false, true, 0,
                  false, false, false, 0},
        AheadCase{"ObstacleOnABar", "JustJump", true, false, false, true, false, true, 0, false,
                  false, false, 0},
        AheadCase{"SlideRampAhead", "Kaydirak", false, false, false, false, false, false, 4, false,
                  true, false, 0},
        AheadCase{"SlideRampBlockedByAPad", "Kaydirak", true, false, true, false, false, false, 0,
                  false, false, false, 0},
        AheadCase{"UntaggedPiece", "Untagged", true, false, false, false, false, false, 0, false,
                  false, false, 0},
        // The whole tag is compared.
        AheadCase{"TagOnlyHoldingJump", "JumpWall", true, false, false, false, false, false, 0,
                  false, false, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LookAheadTest, AnObstacleInViewGivesAJumpEverySecondStep) {
  Load(Piece(20, "Block", "JustJump"));
  Put("Block", 5);
  std::vector<bool> jumped;
  for (int i = 0; i < 4; ++i) {
    Reset();
    mover->isGrounded = true;
    ai->RayCasting();
    jumped.push_back(ai->verticalVelocity == 8);
  }
  EXPECT_EQ(jumped, (std::vector<bool>{true, false, true, false}));
}

TEST_F(LookAheadTest, OnlyTheFirstColliderAheadIsSeen) {
  // A plain box at 3 hides the "Jump" wall at 6; so does another runner.
  Load(Piece(20, "Wall", "Jump") + ", " + Piece(21, "Box", "") + ", " +
       Piece(22, "Runner", "AIEnemy"));
  Put("Wall", 6);
  for (const char* blocker : {"Box", "Runner"}) {
    Put(blocker, 3);
    Reset();
    ai->RayCasting();
    EXPECT_FLOAT_EQ(ai->verticalVelocity, 0) << blocker;
    Find(blocker).GetTransform().SetPosition({0, 40, 20});
  }
  Reset();
  ai->RayCasting();
  EXPECT_FLOAT_EQ(ai->verticalVelocity, 8);
  // Beyond 10 units nothing is seen.
  Put("Wall", 10.6f);
  Reset();
  ai->RayCasting();
  EXPECT_FLOAT_EQ(ai->verticalVelocity, 0);
}

TEST_F(LookAheadTest, EachPoolAheadGetsOneDrawForAsLongAsItIsTheLastPiece) {
  Load(Piece(20, "PoolA", "Pool", true) + ", " + Piece(21, "PoolB", "Pool", true));
  Put("PoolA", 5);
  // One draw from the engine's generator, then none while PoolA stays lastCollider.
  Random expected = engine.GetRandom();
  const bool jumpExpected = expected.Range(1, 3) == 1;
  ai->RayCasting();
  EXPECT_EQ(ai->lastCollider, &Find("PoolA").GetTransform());
  EXPECT_EQ(ai->verticalVelocity == 8, jumpExpected);
  for (int i = 0; i < 5; ++i) {
    Reset();
    ai->RayCasting();
    EXPECT_FLOAT_EQ(ai->verticalVelocity, 0);
  }
  Random copy = engine.GetRandom();
  EXPECT_EQ(copy.NextU32(), expected.NextU32());
  // The next pool gets its own draw; inside a pool no pool ahead is drawn for.
  Find("PoolA").GetTransform().SetPosition({0, 40, 20});
  Put("PoolB", 5);
  ai->RayCasting();
  EXPECT_EQ(ai->lastCollider, &Find("PoolB").GetTransform());
  ai->lastCollider = nullptr;
  ai->insideOfPool = true;
  ai->RayCasting();
  EXPECT_EQ(ai->lastCollider, nullptr);
  // Over many pools, a jump in about half the cases.
  ai->insideOfPool = false;
  int jumps = 0;
  for (int i = 0; i < 400; ++i) {
    Reset();
    ai->lastCollider = nullptr;
    ai->RayCasting();
    jumps += ai->verticalVelocity == 8;
  }
  EXPECT_GT(jumps, 150);
  EXPECT_LT(jumps, 250);
}

// A runner in the air, carried toward a wall at x 5.5 by its last move.
class WallContactTest : public AiSceneTest {
 protected:
  // wall: the wall's tag, components and extra object entries.
  void Load(const std::string& tag, const std::string& components = "",
            const std::string& extra = "", const std::string& fields = "") {
    LoadLevel(Box(20, "Wall", tag, 6, 5, {1, 20, 4}, false, components, extra), {3, 5, 0}, 90,
              false, fields);
    ai->lastMove = {8, 0, 0};
  }
  // Runs frames until the runner stops moving toward the wall or turns (at most 30).
  void RunToWall() {
    for (int i = 0; i < 30 && Position().x < 4.99f && ai->lastMove.x > 0; ++i)
      Step();
  }
};

// The wall, the runner's situation and what a contact in the air does.
struct WallCase {
  const char* name;
  const char* tag;
  std::string components;
  std::string extra;
  bool cantJump;
  bool wallJump;  // verticalVelocity = jumpFroce, the second impulse due, haveExtraJump
  bool turns;     // faces -x afterwards
};

class WallCaseTest : public WallContactTest, public ::testing::WithParamInterface<WallCase> {};

TEST_P(WallCaseTest, AJumpWallTouchedInTheAirGivesAWallJumpWhereItMayBeUsed) {
  const WallCase& c = GetParam();
  Load(c.tag, c.components, c.extra);
  ai->cantJump = c.cantJump;
  RunToWall();
  Step();
  EXPECT_EQ(ai->haveExtraJump, c.wallJump);
  EXPECT_EQ(ai->IsInvoking("ExtraJumping"), c.wallJump);
  EXPECT_EQ(ai->verticalVelocity > 0, c.wallJump) << ai->verticalVelocity;
  EXPECT_NEAR(Yaw(), c.turns ? 270 : 90, 1e-3f);
  // A wall jump carries the runner away from the wall along its normal.
  if (c.wallJump) {
    const float x = Position().x;
    Step(3);
    EXPECT_LT(Position().x, x);
  }
  // The first wall jump leaves the animation state alone.
  EXPECT_NE(State(), AnimationState::Jumping);
}

const std::string kRightSideOnly =
    R"({"type": "JumpObjectProperty", "fields": {"justFromRight": true}})";

INSTANTIATE_TEST_SUITE_P(
    Ai, WallCaseTest,
    ::testing::Values(
        WallCase{"PlainJumpWall", "Jump", "", "", false, true, true},
        WallCase{"LeftSideAllowed", "Jump",
                 R"({"type": "JumpObjectProperty", "fields": {"justFromRight": false}})", "", false,
                 true, true},
        // Refused on this side: no wall jump and no turn.
        WallCase{"RightSideOnly", "Jump", kRightSideOnly, "", false, false, false},
        WallCase{
            "RightSideOnlyButAiCanPass", "Jump",
            R"({"type": "JumpObjectProperty", "fields": {"justFromRight": true, "aiCanPass": true}})",
            "", false, true, true},
        // A normal a fraction of a degree off x: a wall jump without a turn.
        WallCase{"TiltedWall", "Jump", "", R"("rotation": [0, 0.5, 0],)", false, true, false},
        WallCase{"BlockedByAPad", "Jump", "", "", true, false, false},
        // A sliding wall only turns the runner.
        WallCase{"SlidingWall", "SlidingWall", "", "", false, false, true},
        WallCase{"JumpTagIsWhole", "JumpWall", "", "", false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WallContactTest, LaterWallJumpsRequestOrReplayTheJump) {
  // Not in "Jumping": requested at once.
  Load("Jump");
  ai->haveExtraJump = true;
  EnterState("Kosma");
  RunToWall();
  Step();
  EXPECT_EQ(State(), AnimationState::Jumping);

  // Already in "Jumping": replayed 0.05 s later through CharacterAnimations.
  Load("Jump");
  ai->haveExtraJump = true;
  EnterState("Jumping");
  states->currentState = AnimationState::Running;
  RunToWall();
  Step();
  EXPECT_EQ(State(), AnimationState::Running);
  Step(Frames(0.06f));
  EXPECT_EQ(State(), AnimationState::Jumping);
}

TEST_F(WallContactTest, ASuperJumpPadTouchedBlocksJumpsForASecond) {
  Load("SuperForcePad", R"({"type": "SuperJumpObject", "fields": {"mySuperForce": 21}})");
  RunToWall();
  Step();
  EXPECT_TRUE(ai->cantJump);
  EXPECT_TRUE(ai->superJump);
  EXPECT_FLOAT_EQ(ai->superJumpForce, 21);
  EXPECT_TRUE(ai->IsInvoking("SuperJumpCompleted"));
  // While blocked, a "Jump" wall touched in the air gives no wall jump (see the table) and the
  // look-ahead gives none either.
  Step(Frames(1.0f));
  EXPECT_FALSE(ai->cantJump);
}

}  // namespace
}  // namespace lapdash::testing
