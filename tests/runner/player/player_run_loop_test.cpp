// The player's run loop on real scene files: the start speed, the jump speeds and triggers from
// the ground, in the air, in a pool and sliding, the pool's running speed, the depth plane, the
// ground tap's fall trigger and the fall detector's thresholds, timing and rest; the speeds and
// timings at every frame time of kFrameTimes.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/physics/character_mover.h"
#include "runner/player/player_scene_fixture.h"

namespace lapdash::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using RunLoopTest = PlayerSceneTest;

class RunSpeedTest : public AtFrameTime {};

TEST_P(RunSpeedTest, TheSceneSpeedIsReplacedBySeventeenAndTheRunnerRunsAtIt) {
  LoadLevel("", {0, 1.1f, 0}, 90, true, R"("speed": 3)");
  Land();
  EXPECT_FLOAT_EQ(player->speed, 17.0f);
  EXPECT_FLOAT_EQ(player->startSpeed, 17.0f);
  const float x = Position().x;
  Step();
  EXPECT_NEAR(Position().x - x, 17.0f * dt, 1e-4f);
  // Facing -x runs the other way at the same speed.
  player->GetTransform().SetEulerAngles({0, 270, 0});
  const float back = Position().x;
  Step();
  EXPECT_NEAR(Position().x - back, -17.0f * dt, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(FrameTimes, RunSpeedTest, ::testing::ValuesIn(kFrameTimes),
                         AtFrameTime::Name);

// One way of tapping: the upward speed right after the last tapped frame and the triggers that
// frame sets.
struct JumpCase {
  const char* name;
  bool inPool;
  bool sliding;
  int airTaps;          // taps in the air after the ground jump
  float expectedSpeed;  // verticalVelocity after the last tap's frame, units per second
  bool extraJumpLeft;
  std::vector<std::string> triggers;  // set by the last tap's frame
};

using JumpSpeedTest = AtFrameTimes<JumpCase>;

TEST_P(JumpSpeedTest, TapsGiveTheirUpwardSpeed) {
  const JumpCase& c = C();
  const std::string pool =
      R"({"id": 20, "name": "Pool", "tag": "Pool", "position": [0, 1, 0], "components": [
        {"type": "BoxCollider", "fields": {"size": [400, 4, 4], "isTrigger": true}}]})";
  LoadLevel(c.inPool ? pool : "");
  Land();
  Step(2);
  ASSERT_EQ(player->insideOfPool, c.inPool);
  player->sliding = c.sliding;  // no ramp below: the slide stays as set
  Triggers();
  TapFrame();
  float before = player->verticalVelocity;
  for (int i = 0; i < c.airTaps; ++i) {
    Step(Frames(0.06f));
    ASSERT_FALSE(mover->isGrounded);
    before = player->verticalVelocity;
    Triggers();
    TapFrame();
  }
  // An air frame also applies one frame of gravity after the tap.
  const float gravityStep = c.airTaps > 0 ? 25.0f * dt : 0.0f;
  const float expected = c.expectedSpeed < 0 ? before - gravityStep : c.expectedSpeed - gravityStep;
  EXPECT_NEAR(player->verticalVelocity, expected, 1e-4f);
  EXPECT_EQ(player->extraJump, c.extraJumpLeft);
  EXPECT_EQ(Triggers(), c.triggers);
}

// expectedSpeed -1: the tap changes nothing (only gravity acts). A ground tap out of the running
// state sets "Falling" (no slide below); a tap while sliding sets "Jumping" as well.
INSTANTIATE_TEST_SUITE_P(
    Taps, JumpSpeedTest,
    JumpSpeedTest::Params({
        JumpCase{"Ground", false, false, 0, 25.0f, true, {"Falling"}},
        JumpCase{"Air", false, false, 1, 27.5f, false, {"Jumping"}},
        JumpCase{"SpentSecondAirTap", false, false, 2, -1.0f, false, {}},
        JumpCase{"PoolGround", true, false, 0, 25.0f / 3.0f, true, {"Falling"}},
        JumpCase{"PoolAirTapOnlySpendsTheExtraJump", true, false, 1, -1.0f, false, {}},
        JumpCase{"SlidingGround", false, true, 0, 25.0f, true, {"Jumping", "Falling"}},
        JumpCase{"SlidingPoolAirTap", true, true, 1, -1.0f, false, {"Jumping"}},
    }),
    JumpSpeedTest::Name);

class PoolTest : public AtFrameTime {};

TEST_P(PoolTest, APoolSlowsTheRunToSeventeenOverTwoPointFourAndHalvesThePlayback) {
  LoadLevel(R"({"id": 20, "name": "Pool", "tag": "Pool", "position": [10, 1, 0], "components": [
        {"type": "BoxCollider", "fields": {"size": [10, 4, 4], "isTrigger": true}}]})");
  Land();
  while (!player->insideOfPool && Position().x < 10)
    Step();
  ASSERT_TRUE(player->insideOfPool);
  EXPECT_FLOAT_EQ(animator->GetSpeed(), 0.5f);
  const float x = Position().x;
  Step();
  EXPECT_NEAR(Position().x - x, 17.0f / 2.4f * dt, 1e-4f);
  // Leaving the pool: full speed and playback again.
  while (player->insideOfPool && Position().x < 30)
    Step();
  EXPECT_FALSE(player->insideOfPool);
  EXPECT_FLOAT_EQ(animator->GetSpeed(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(FrameTimes, PoolTest, ::testing::ValuesIn(kFrameTimes), AtFrameTime::Name);

// A push off the depth plane and whether the runner returns to it.
struct DepthCase {
  const char* name;
  bool frozenByObject;
  float expectedZ;
};

class DepthTest : public PlayerSceneTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(DepthTest, TheDepthReturnsToTheStartPlaneUnlessFrozen) {
  LoadLevel("", {0, 1.1f, 1.5f});
  Land();
  EXPECT_FLOAT_EQ(player->StartxAxis, 1.5f);
  player->zAxisFreezedByObject = GetParam().frozenByObject;
  Vector3 p = Position();
  p.z = 0.4f;
  player->GetTransform().SetPosition(p);
  Step();
  EXPECT_FLOAT_EQ(Position().z, GetParam().expectedZ);
}

INSTANTIATE_TEST_SUITE_P(Depth, DepthTest,
                         ::testing::Values(DepthCase{"Reset", false, 1.5f},
                                           DepthCase{"FrozenByObject", true, 0.4f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunLoopTest, AtTimeScaleZeroTheStepRunsButNothingMovesOrFallsDue) {
  LoadLevel("", {0, 1.1f, 0});
  Land();
  TapFrame();
  Step(3);
  ASSERT_FALSE(mover->isGrounded);
  engine.GetTime().timeScale = 0;
  const Vector3 p = Position();
  const float vv = player->verticalVelocity;
  Step(30);
  EXPECT_EQ(Position(), p);
  EXPECT_FLOAT_EQ(player->verticalVelocity, vv);
  EXPECT_TRUE(player->IsInvoking("CheckFalling"));  // scheduled, never due
  engine.GetTime().timeScale = 1;
  Step();
  EXPECT_GT(Position().x, p.x);
}

TEST_F(RunLoopTest, APendingSuperJumpIsDroppedByAFrameInTheAir) {
  LoadLevel();
  Land();
  TapFrame();
  Step();
  ASSERT_FALSE(mover->isGrounded);
  player->superJumpEnable = true;
  player->superJumpForce = 99.0f;
  const float before = player->verticalVelocity;
  Step();
  EXPECT_FALSE(player->superJumpEnable);
  EXPECT_NEAR(player->verticalVelocity, before - 25.0f * dt, 1e-4f);
}

// The state the controller is in at a ground tap, whether a slide lies far below, and the
// triggers the tap's frame sets.
struct GroundTapCase {
  const char* name;
  const char* state;
  bool slideFarBelow;
  std::vector<std::string> triggers;
};

class GroundTapTest : public PlayerSceneTest,
                      public ::testing::WithParamInterface<GroundTapCase> {};

TEST_P(GroundTapTest, FallingIsTheOnlyTriggerOfAPlainGroundJump) {
  const GroundTapCase& c = GetParam();
  LoadLevel(c.slideFarBelow
                ? R"({"id": 20, "name": "DeepSlide", "layer": 12, "position": [0, -60, 0],
                     "components": [{"type": "BoxCollider", "fields": {"size": [400, 1, 10]}},
                                    {"type": "SlideObject"}]})"
                : "");
  Land();
  Step(2);
  EnterState(c.state);
  TapFrame();
  EXPECT_EQ(Triggers(), c.triggers);
  EXPECT_FLOAT_EQ(player->verticalVelocity, 25.0f);
}

INSTANTIATE_TEST_SUITE_P(GroundTaps, GroundTapTest,
                         ::testing::Values(GroundTapCase{"Running", "Kosma", false, {"Falling"}},
                                           GroundTapCase{
                                               "RunningOverADeepSlide", "Kosma", true, {}},
                                           GroundTapCase{"AlreadyJumping", "Jumping", false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunLoopTest, RunningIsSetOncePerLandingAndNotWhileRunningOrHolding) {
  LoadLevel();
  Land();
  EnterState("Jumping");
  Step();
  // A jumping state on the ground sets nothing.
  EXPECT_THAT(Triggers(), IsEmpty());
  EnterState("Yenifalling");
  Step();
  EXPECT_THAT(Triggers(), ElementsAre("Running"));
  EXPECT_TRUE(player->runningAnimPlayed);
  Step(3);
  EXPECT_THAT(Triggers(), IsEmpty());  // once per landing
  EnterState("HoldRope");
  player->runningAnimPlayed = false;
  Step();
  EXPECT_THAT(Triggers(), IsEmpty());
  // Nor while sliding, in a state that would otherwise take it.
  EnterState("Yenifalling");
  player->sliding = true;
  Step();
  EXPECT_THAT(Triggers(), IsEmpty());
  EXPECT_FALSE(player->runningAnimPlayed);
}

// One fall detector sample: the drop since the last sample, what lies below, the controller's
// state and the runner's mode, and what the sample decides.
struct FallCase {
  const char* name;
  float drop;                        // units between the last sample and this one
  std::optional<float> groundBelow;  // units down to a default-layer surface
  std::optional<float> slideBelow;   // units down to a slide-layer surface
  const char* state;
  bool hanged;
  bool falls;       // "Falling" is set
  bool fault;       // checks are suspended
  bool sampleKept;  // delayedLastPosition becomes this position (else zero)
};

class FallDetectorTest : public PlayerSceneTest, public ::testing::WithParamInterface<FallCase> {};

TEST_P(FallDetectorTest, OneSampleDecidesByDropGroundSlideAndState) {
  const FallCase& c = GetParam();
  const Vector3 p{0, 50, 0};
  std::string extra;
  if (c.groundBelow) {
    extra += R"({"id": 20, "name": "Ground", "position": [0, )" + Num(p.y - *c.groundBelow - 0.5f) +
             R"(, 0], "components": [{"type": "BoxCollider", "fields": {"size": [4, 1, 4]}}]})";
  }
  if (c.slideBelow) {
    if (!extra.empty()) extra += ", ";
    extra += R"({"id": 21, "name": "Slide", "layer": 12, "position": [0, )" +
             Num(p.y - *c.slideBelow - 0.5f) +
             R"(, 0], "components": [{"type": "BoxCollider", "fields": {"size": [4, 1, 4]}},
                                     {"type": "SlideObject"}]})";
  }
  LoadLevel(extra, p, 90, false);
  Step();  // start; one frame in the air
  player->stopMoveWithController = true;
  player->CancelInvoke();
  EnterState(c.state);
  player->hanged = c.hanged;
  player->GetTransform().SetPosition(p);
  player->delayedLastPosition = {p.x, p.y + c.drop, p.z};
  player->CheckFalling();
  EXPECT_EQ(Triggers(), c.falls ? std::vector<std::string>{"Falling"} : std::vector<std::string>{});
  EXPECT_EQ(player->lastCalledAnimationIsFalling, c.falls);
  EXPECT_EQ(player->fallingCheckFault, c.fault);
  EXPECT_EQ(player->IsInvoking("ResetFallingFault"), c.fault);
  EXPECT_EQ(player->delayedLastPosition, c.sampleKept ? p : Vector3());
}

INSTANTIATE_TEST_SUITE_P(
    Samples, FallDetectorTest,
    ::testing::Values(
        FallCase{"DropOfExactlyPointThree", 0.3f, {}, {}, "Kosma", false, false, false, true},
        FallCase{"DropAbovePointThree", 0.31f, {}, {}, "Kosma", false, true, false, true},
        FallCase{"GroundWithinTwo", 0.5f, 1.9f, {}, "Kosma", false, false, false, false},
        FallCase{"GroundBeyondTwo", 0.5f, 2.1f, {}, "Kosma", false, true, false, true},
        FallCase{"SlideWithinEight", 0.5f, {}, 7.9f, "Kosma", false, false, true, false},
        FallCase{"SlideBeyondEight", 0.5f, {}, 8.1f, "Kosma", false, true, false, true},
        FallCase{"NotRunning", 0.5f, {}, {}, "Jumping", false, false, false, true},
        FallCase{"AlreadyFalling", 0.5f, {}, {}, "Yenifalling", false, false, true, false},
        FallCase{"Hanging", 0.5f, {}, {}, "Kosma", true, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunLoopTest, TheFirstSampleOnlyRecordsThePosition) {
  LoadLevel("", {0, 50, 0}, 90, false);
  Step();
  player->CancelInvoke();
  EnterState("Kosma");
  player->delayedLastPosition = Vector3();
  player->CheckFalling();
  EXPECT_THAT(Triggers(), IsEmpty());
  EXPECT_EQ(player->delayedLastPosition, Position());
}

TEST_F(RunLoopTest, RunningOffAnEdgeStartsTheFallOnceAndTheRunnerKeepsFalling) {
  LoadLevel(R"({"id": 20, "name": "Ledge", "position": [0, -0.5, 0], "components": [
        {"type": "BoxCollider", "fields": {"size": [6, 1, 10]}}]})",
            {0, 1.1f, 0}, 90, false);
  Land();
  EnterState("Kosma");
  int frames = 0;
  while (CountTrigger("Falling", 1) == 0 && frames < 100)
    ++frames;
  ASSERT_LT(frames, 100);
  EXPECT_GT(Position().x, 3.0f);  // off the ledge
  // The controller plays the fall from now on: no further "Falling", checks rest for 1 s.
  EnterState("Yenifalling");
  EXPECT_EQ(CountTrigger("Falling", 100), 0);
  EXPECT_LT(Position().y, -20.0f);
  EXPECT_FALSE(mover->isGrounded);
  // One sample every 0.05 s at most: never more than one pending check.
  EXPECT_LE(engine.Delayed().PendingCount(), 2u);
}

// The fall detector's timing, at every frame time: in the air a sample falls due 0.05 s after the
// frame that scheduled it; a sample that finds a fall already playing rests the checks for 1 s.
class FallTimingTest : public AtFrameTime {
 protected:
  double Now() const { return engine.GetTime().time; }
};

TEST_P(FallTimingTest, SamplesFallDueFiftyMillisecondsAfterTheirFrame) {
  LoadLevel("", {0, 80, 0}, 90, false);
  Step();
  int samples = 0;
  double scheduledAt = -1;
  for (int i = 0; i < Frames(1.0f); ++i) {
    const Vector3 sampleBefore = player->delayedLastPosition;
    const bool pendingBefore = player->IsInvoking("CheckFalling");
    Step();
    if (player->delayedLastPosition != sampleBefore) {
      // Due 0.05 s after the scheduling frame (the start frame's is not seen): taken in the
      // first frame at or after that.
      if (scheduledAt >= 0) {
        EXPECT_GE(Now() - scheduledAt, 0.05 - 1e-5) << i;
        EXPECT_LT(Now() - scheduledAt, 0.05 + dt + 1e-5) << i;
        ++samples;
      }
      scheduledAt = -1;
    }
    if (!pendingBefore && player->IsInvoking("CheckFalling")) scheduledAt = Now();
  }
  // A fresh check is scheduled in the frame after each sample.
  EXPECT_GE(samples, static_cast<int>(1.0f / (0.05f + 2 * dt)) - 1);
}

TEST_P(FallTimingTest, AFallAlreadyPlayingRestsTheChecksForOneSecond) {
  LoadLevel("", {0, 80, 0}, 90, false);
  Step();
  EnterState("Yenifalling");
  // Falling from rest: the drop between two samples soon passes 0.3.
  for (int i = 0; i < Frames(1.0f) && !player->fallingCheckFault; ++i)
    Step();
  ASSERT_TRUE(player->fallingCheckFault);
  const double restFrom = Now();
  while (player->fallingCheckFault && Now() < restFrom + 2) {
    EXPECT_FALSE(player->IsInvoking("CheckFalling")) << "no check while resting";
    Step();
  }
  // Back in the first frame at or after one second.
  EXPECT_GE(Now() - restFrom, 1.0 - 1e-5);
  EXPECT_LT(Now() - restFrom, 1.0 + dt + 1e-5);
  Step();
  EXPECT_TRUE(player->IsInvoking("CheckFalling"));
}

INSTANTIATE_TEST_SUITE_P(FrameTimes, FallTimingTest, ::testing::ValuesIn(kFrameTimes),
                         AtFrameTime::Name);

}  // namespace
}  // namespace lapdash::testing
