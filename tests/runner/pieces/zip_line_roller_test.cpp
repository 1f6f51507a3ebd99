// Zip lines and rollers on real scene files: who rides and how far, who rolls, and what the
// player's runner does after a ride.
#include <cmath>
#include <string>

#include "platform/physics/character_mover.h"
#include "runner/character_animations.h"
#include "runner/pieces/runner_scene_fixture.h"
#include "runner/player_controller.h"
#include "runner/roller.h"
#include "runner/zip_line.h"
#include "support/recording_sounds.h"

namespace lapdash::testing {
namespace {

// A zip line whose volume is at the origin and whose end point is at (-20, 6, 0), and a rider
// with a character mover parked away from it.
std::string ZipScene(float speed, const std::string& riderTag) {
  // The numbers in fields are ids from the same file: endPositionTransfrom 2 is the "End" object.
  // The volume spans x from -1.5 to 1.5, so the rider at x = 10 is clear of it.
  return R"({"objects": [
    {"id": 1, "name": "Line", "components": [
      {"type": "BoxCollider", "fields": {"size": [3, 3, 4], "isTrigger": true}},
      {"type": "ZipLine", "fields": {"endPositionTransfrom": 2, "speed": )" +
         std::to_string(speed) + R"(}}]},
    {"id": 2, "name": "End", "position": [-20, 6, 0]},
    {"id": 3, "name": "Rider", "tag": ")" +
         riderTag + R"(", "position": [10, 0, 0],
     "components": [{"type": "CharacterMover"}]}
  ]})";
}

class ZipLineTest : public RunnerSceneTest {
 protected:
  explicit ZipLineTest(double frameSeconds = 0.02) : RunnerSceneTest(frameSeconds) {}

  // Loads the line and a rider, runs the start frame, then puts the rider into the volume; the
  // next frame's physics step reports the entry.
  void Ride(float speed, const std::string& riderTag = "Player") {
    LoadScene(ZipScene(speed, riderTag));
    line = Get<ZipLine>("Line");
    ASSERT_NE(line, nullptr);
    // The rider is still outside during this frame, so the line starts up before it has anyone to
    // carry. The caller's first Step is then the frame of the entry.
    Step();
    Rider().SetPosition({0.5f, 0, 0});
  }
  Transform& Rider() { return Object("Rider").GetTransform(); }
  // The end point is written out here, not read from the scene, so it must be kept equal to the
  // one in ZipScene.
  float DistanceToEnd() { return Vector3::Distance(Rider().Position(), {-20, 6, 0}); }

  ZipLine* line = nullptr;
};

// One frame rate, frames per second.
class ZipLineFrameRateTest : public ZipLineTest, public ::testing::WithParamInterface<int> {
 protected:
  ZipLineFrameRateTest() : ZipLineTest(1.0 / GetParam()) {}
};

TEST_P(ZipLineFrameRateTest, SpeedTimesFrameTimeOfOneArrivesInOneFrame) {
  // speed × frame time is exactly 1 at this frame rate.
  Ride(static_cast<float>(GetParam()));
  // A ride covers speed × frame time of the remaining distance each frame. With 30 at 30 frames
  // per second that share is 30 × 1/30 = 1, so the frame of the entry also brings the rider to the
  // end.
  Step();
  EXPECT_TRUE(line->startMoving);
  EXPECT_EQ(line->mover, &Object("Rider"));
  EXPECT_TRUE(Vector3::ApproxEqual(Rider().Position(), {-20, 6, 0}, 1e-4f))
      << Rider().Position().ToString();
  // Arrival is noticed one frame after the move that reached the end, which is why startMoving was
  // still true above.
  Step();
  EXPECT_FALSE(line->startMoving);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, ZipLineFrameRateTest, ::testing::Values(30, 50, 60));

TEST_F(ZipLineTest, SlowLineStopsWithinTheArrivalDistanceAndTheRiderStays) {
  Ride(2.0f);
  // This is larger than any real distance here, so the first comparison passes. The ride begins
  // about 21.4 units from the end.
  float last = 1e9f;
  int frames = 0;
  // The cap of 600 frames is 12 seconds; it turns a ride that never ends into a failure instead of
  // a hang.
  for (; frames < 600; ++frames) {
    Step();
    if (!line->startMoving && frames > 0) break;
    const float d = DistanceToEnd();
    EXPECT_LT(d, last) << "each frame covers part of the remaining distance";
    last = d;
  }
  ASSERT_LT(frames, 600) << "the ride never ended";
  // At 2 per second and 50 frames a second, each frame covers 4 % of what is left.
  EXPECT_LE(DistanceToEnd(), ZipLine::kArriveDistance);
  // The last move started farther away than kArriveDistance and left 96 % of that, so the rider
  // stops above 0.96 × kArriveDistance. The factor 0.95 leaves a little room for rounding.
  EXPECT_GT(DistanceToEnd(), ZipLine::kArriveDistance * 0.95f);
  const Vector3 parked = Rider().Position();
  Step(50);
  // Exact equality is right here, because a finished ride must not write the position at all.
  EXPECT_EQ(Rider().Position(), parked);
}

TEST_F(ZipLineTest, NewEntryAfterArrivalRestartsTheRide) {
  Ride(50.0f);
  // Speed 50 at 0.02 s covers the whole way in one move. The three frames take the entry and the
  // move, then the arrival, then one to spare.
  Step(3);
  ASSERT_FALSE(line->startMoving);
  // The ride left the rider at x = -20, outside the volume, so putting it back inside counts as a
  // new entry. The single Step below both restarts the ride and completes it.
  Rider().SetPosition({-0.5f, 0, 0});
  Step();
  EXPECT_TRUE(line->startMoving);
  EXPECT_LE(DistanceToEnd(), 1e-3f);
}

// One rider tag and whether the line takes it.
struct TagCase {
  const char* tag;
  bool rides;
};

class ZipLineTagTest : public ZipLineTest, public ::testing::WithParamInterface<TagCase> {};

TEST_P(ZipLineTagTest, TakesTagsThatContainPlayer) {
  Ride(50.0f, GetParam().tag);
  Step(2);
  // After two frames at speed 50 a ride may already be over with startMoving false again, so a
  // mover that is still set also counts as having been taken.
  EXPECT_EQ(line->startMoving || line->mover != nullptr, GetParam().rides);
  if (GetParam().rides) {
    EXPECT_LE(DistanceToEnd(), 1e-3f);
  } else {
    EXPECT_EQ(Rider().Position(), Vector3(0.5f, 0, 0)) << "a rider it does not take stays put";
    EXPECT_EQ(line->mover, nullptr);
  }
}

// "BluePlayer2" shows that the tag may have text around "Player", and "player" shows that case
// matters. SetWay is stricter and wants the whole tag.
INSTANTIATE_TEST_SUITE_P(Tags, ZipLineTagTest,
                         ::testing::Values(TagCase{"Player", true}, TagCase{"BluePlayer2", true},
                                           TagCase{"AIEnemy", false}, TagCase{"player", false},
                                           TagCase{"Untagged", false}));

TEST_F(ZipLineTest, RiderDestroyedMidRideEndsTheRide) {
  Ride(2.0f);
  // Three frames at 4 % each leave about 88 % of the way, so the ride is surely still going when
  // the rider is destroyed.
  Step(3);
  ASSERT_TRUE(line->startMoving);
  engine.Destroy(Object("Rider"));
  Step(3);
  EXPECT_FALSE(line->startMoving);
  // The line must let go of the rider, or later frames would use an object that is gone.
  EXPECT_EQ(line->mover, nullptr);
}

TEST_F(ZipLineTest, EndPointFreedMidRideStopsTheRiderWithOneErrorLine) {
  Ride(2.0f);
  Step(3);
  ASSERT_TRUE(line->startMoving);
  engine.Destroy(Object("End"));
  Step();
  EXPECT_EQ(line->endPositionTransfrom, nullptr);
  // The position is read after the frame in which the end point went away, so the test does not
  // say whether the rider still moves in that frame, only that it stays put afterwards.
  const Vector3 stopped = Rider().Position();
  Step(10);
  EXPECT_EQ(Rider().Position(), stopped);
  // Eleven frames passed without an end point, so one line means the error is logged once and not
  // on every frame.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("'Line'"), std::string::npos) << errors[0];
}

TEST_F(ZipLineTest, MissingEndPointIsOneErrorLine) {
  LoadScene(R"({"objects": [
    {"id": 1, "name": "Line", "components": [
      {"type": "BoxCollider", "fields": {"size": [3, 3, 4], "isTrigger": true}},
      {"type": "ZipLine", "fields": {"speed": 5}}]},
    {"id": 3, "name": "Rider", "tag": "Player", "position": [10, 0, 0],
     "components": [{"type": "CharacterMover"}]}
  ]})");
  Step();
  Rider().SetPosition({0.5f, 0, 0});
  // The rider stays inside the volume for all ten frames, so a message repeated per frame would
  // show in the count below.
  Step(10);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("'Line'"), std::string::npos) << errors[0];
  EXPECT_EQ(Rider().Position(), Vector3(0.5f, 0, 0));
}

// The player's runner on a floor, facing +x, with its model (an Animator and
// CharacterAnimations) as a child; the piece is given as a scene entry at x = 6.
std::string RunnerOnFloor(const std::string& pieceEntry, const std::string& extra = "") {
  // Objects and components share one set of ids: playerDummy 3 is the model object, while 4 and 5
  // are components on it. Pieces must use other ids. Both arguments are pasted in as they are, so
  // a caller that passes extra must end pieceEntry with a comma. The floor's top is at y = 0.
  return R"({"objects": [
    {"id": 1, "name": "Floor", "position": [0, -0.5, 0],
     "components": [{"type": "BoxCollider", "fields": {"size": [80, 1, 4]}}]},
    {"id": 2, "name": "Player", "tag": "Player", "position": [0, 1.1, 0], "rotation": [0, 90, 0],
     "components": [
       {"type": "CharacterMover", "fields": {"height": 2, "radius": 0.5, "stepOffset": 0.4}},
       {"type": "PlayerController", "fields": {"playerDummy": 3, "charAnimScript": 5,
                                                "newAnimator": 4}}]},
    {"id": 3, "name": "Model", "parent": 2, "components": [
       {"type": "Animator", "id": 4, "fields": {"controller": "anim/recorder.json"}},
       {"type": "CharacterAnimations", "id": 5}]},
    )" + pieceEntry +
         extra + R"(
  ]})";
}

class RunnerPieceTest : public RunnerSceneTest {
 protected:
  RunnerPieceTest() : RunnerSceneTest(1.0 / 60.0) {}
  void SetUp() override {
    RunnerSceneTest::SetUp();
    // The Animator in RunnerOnFloor names this path relative to the assets folder, so the file
    // must exist before a test loads its scene.
    Write("anim/recorder.json", kTriggerRecorderController);
  }
};

TEST_F(RunnerPieceTest, AfterARideThePlayerNoLongerRunsOrJumps) {
  LoadScene(RunnerOnFloor(R"(
    {"id": 10, "name": "Line", "position": [6, 1, 0], "components": [
      {"type": "BoxCollider", "fields": {"size": [2, 3, 4], "isTrigger": true}},
      {"type": "ZipLine", "fields": {"endPositionTransfrom": 11, "speed": 6}}]},
    {"id": 11, "name": "End", "position": [20, 5, 0]})"));
  auto* line = Get<ZipLine>("Line");
  auto* player = Get<PlayerController>("Player");
  ASSERT_TRUE(line && player);
  RecordingSounds sounds(engine);
  // 17 units per second: the runner reaches the line within half a second.
  for (int i = 0; i < 60 && !line->mover; ++i)
    Step();
  ASSERT_EQ(line->mover, &Object("Player"));
  EXPECT_FALSE(player->IsEnabled());
  EXPECT_EQ(sounds.Count("zip_line"), 1);
  Step(240);
  EXPECT_FALSE(line->startMoving);
  const Vector3 parked = Object("Player").GetTransform().Position();
  EXPECT_LE(Vector3::Distance(parked, {20, 5, 0}), ZipLine::kArriveDistance);
  // Taps and time change nothing: no run, no jump, no fall.
  engine.SetInputSource(std::make_unique<ScriptedTaps>(
      std::vector<double>{engine.GetTime().time + 0.1, engine.GetTime().time + 0.5}));
  Step(60);
  EXPECT_EQ(Object("Player").GetTransform().Position(), parked);
  EXPECT_FALSE(player->IsEnabled());
}

TEST_F(RunnerPieceTest, RollerTurnsAndRollsThePlayerOnlyWhileInside) {
  LoadScene(RunnerOnFloor(R"(
    {"id": 10, "name": "Roller", "position": [6, 0, 0], "components": [
      {"type": "BoxCollider", "fields": {"size": [4, 3, 4], "center": [0, 1.5, 0],
                                         "isTrigger": true}},
      {"type": "Roller"}]})"));
  auto* roller = Get<Roller>("Roller");
  auto* anim = Get<CharacterAnimations>("Model");
  ASSERT_TRUE(roller && anim);
  Transform& model = Object("Model").GetTransform();
  Transform& runner = Object("Player").GetTransform();
  bool sawRoll = false;
  // Sixty frames at 17 units per second carry the runner about 17 units, through the roller at x =
  // 6 and out again.
  for (int i = 0; i < 60; ++i) {
    Step();
    const float x = runner.Position().x;
    if (roller->startRolling) {
      sawRoll = true;
      EXPECT_EQ(anim->currentState, AnimationState::Roll);
      // The runner itself faces 90, so a yaw of 180 in the world means the model is turned a
      // further 90 while it rolls.
      EXPECT_NEAR(model.EulerAngles().y, 180.0f, 1e-3f);
      // The volume spans x 4 to 8 and the runner's radius is 0.5.
      EXPECT_GT(x, 3.0f);
      // Contact lasts from about x 3.5 to 8.5 and a frame moves the runner about 0.28, so these
      // limits allow for an exit that is reported slightly late.
      EXPECT_LT(x, 9.0f);
    }
  }
  EXPECT_TRUE(sawRoll) << "the runner never entered the roller";
  EXPECT_FALSE(roller->startRolling);
  EXPECT_GT(runner.Position().x, 9.0f);
  // Leaving must undo both changes: the state goes back to Running and the model faces along the
  // run again.
  EXPECT_EQ(anim->currentState, AnimationState::Running);
  EXPECT_NEAR(model.EulerAngles().y, 90.0f, 1e-3f);
}

TEST_F(RunnerPieceTest, RunnerWithoutItsModelRollsNothingAndLogsOneLine) {
  std::string scene = RunnerOnFloor(R"(
    {"id": 10, "name": "Roller", "position": [6, 0, 0], "components": [
      {"type": "BoxCollider", "fields": {"size": [4, 3, 4], "center": [0, 1.5, 0],
                                         "isTrigger": true}},
      {"type": "Roller"}]})");
  // The length 16 is exactly that of the text searched for, so the two must change together. Only
  // the model reference becomes null; charAnimScript still points at the animations.
  scene.replace(scene.find("\"playerDummy\": 3"), 16, "\"playerDummy\": null");
  LoadScene(scene);
  auto* roller = Get<Roller>("Roller");
  auto* anim = Get<CharacterAnimations>("Model");
  ASSERT_TRUE(roller && anim);
  // Local angles leave out the parent's rotation, so only a turn of the model itself would show.
  const Vector3 modelEuler = Object("Model").GetTransform().LocalEulerAngles();
  bool sawRoll = false;
  for (int i = 0; i < 60; ++i) {
    Step();
    // The roll ends when the runner leaves, so it is remembered across frames and not checked at
    // the end.
    sawRoll = sawRoll || anim->currentState == AnimationState::Roll;
  }
  EXPECT_TRUE(sawRoll) << "the part the runner has still works";
  EXPECT_TRUE(Vector3::ApproxEqual(Object("Model").GetTransform().LocalEulerAngles(), modelEuler));
  std::vector<std::string> rollerErrors;
  for (const std::string& e : errors) {
    // Only lines that mention the roller are counted, so a message from another component about
    // the null playerDummy does not upset the test.
    if (e.find("Roller") != std::string::npos) rollerErrors.push_back(e);
  }
  ASSERT_EQ(rollerErrors.size(), 1u);
  EXPECT_NE(rollerErrors[0].find("'Player'"), std::string::npos) << rollerErrors[0];
  EXPECT_NE(rollerErrors[0].find("playerDummy"), std::string::npos) << rollerErrors[0];
}

TEST_F(RunnerPieceTest, RollerLeavesAnAIRunnerAlone) {
  // An AI runner's collider (tag "AIEnemy", no PlayerController) moved through the roller.
  LoadScene(RunnerOnFloor(R"(
    {"id": 10, "name": "Roller", "position": [30, 0, 0], "components": [
      {"type": "BoxCollider", "fields": {"size": [4, 3, 4], "center": [0, 1.5, 0],
                                         "isTrigger": true}},
      {"type": "Roller"}]},)",
                          R"(
    {"id": 20, "name": "Rival", "tag": "AIEnemy", "position": [-20, 1.1, 0],
     "rotation": [0, 90, 0], "components": [{"type": "CharacterMover"}]},
    {"id": 21, "name": "RivalModel", "parent": 20, "components": [
       {"type": "Animator", "fields": {"controller": "anim/recorder.json"}},
       {"type": "CharacterAnimations", "fields": {"previousState": "Jumping"}}]})"));
  auto* roller = Get<Roller>("Roller");
  auto* rivalAnim = Get<CharacterAnimations>("RivalModel");
  ASSERT_TRUE(roller && rivalAnim);
  // The player starts 30 units from the roller and covers under 2 in this whole test, so the rival
  // alone touches the volume.
  Step(2);
  // Jumping is neither the Roll set on entry nor the Running set on exit, so a write at either
  // moment would be seen.
  rivalAnim->currentState = AnimationState::Jumping;
  Transform& rival = Object("Rival").GetTransform();
  const Vector3 rivalModelEuler = Object("RivalModel").GetTransform().EulerAngles();
  rival.SetPosition({30, 1.1f, 0});
  // Two frames last 1/30 s, longer than a physics step of 0.02 s, so the entry is reported by
  // then.
  Step(2);
  // The flag goes up for the rival too; what the roller withholds is the roll and the turn of the
  // model.
  EXPECT_TRUE(roller->startRolling);
  EXPECT_EQ(rivalAnim->currentState, AnimationState::Jumping);
  EXPECT_TRUE(
      Vector3::ApproxEqual(Object("RivalModel").GetTransform().EulerAngles(), rivalModelEuler));
  rival.SetPosition({40, 1.1f, 0});
  Step(2);
  EXPECT_FALSE(roller->startRolling);
  // The exit must leave the rival alone as well, where it would set the player back to Running.
  EXPECT_EQ(rivalAnim->currentState, AnimationState::Jumping);
  EXPECT_TRUE(
      Vector3::ApproxEqual(Object("RivalModel").GetTransform().EulerAngles(), rivalModelEuler));
}

}  // namespace
}  // namespace lapdash::testing
