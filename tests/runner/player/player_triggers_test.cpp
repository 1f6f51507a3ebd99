// The player's runner in trigger volumes on real scene files: hand-holds, climbing bars, ropes
// and poles with their ways of letting go (at every frame time of kFrameTimes), the dust on a
// pole ride, the lastCollider rules, the routines and clip operations, and malformed pieces.
#include <cmath>
#include <string>
#include <vector>

#include "platform/physics/character_mover.h"
#include "platform/reflect/kind_builder.h"
#include "platform/render/particle_effect.h"
#include "platform/render/render_system.h"
#include "platform/render/renderer.h"
#include "runner/player/player_scene_fixture.h"
#include "support/recording_sounds.h"

namespace lapdash::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A trigger volume centred at (x, y, 0).
std::string Volume(int id, const std::string& name, const std::string& tag, float x, float y,
                   Vector3 size, const std::string& components = "", int parent = 0) {
  return R"({"id": )" + std::to_string(id) + R"(, "name": ")" + name + R"(", "tag": ")" + tag +
         R"(")" + (parent ? R"(, "parent": )" + std::to_string(parent) : std::string()) +
         R"(, "position": [)" + Num(x) + ", " + Num(y) + R"(, 0], "components": [
           {"type": "BoxCollider", "fields": {"size": [)" +
         Num(size.x) + ", " + Num(size.y) + ", " + Num(size.z) + R"(], "isTrigger": true}})" +
         (components.empty() ? "" : ", " + components) + "]}";
}

// A climbing bar at x = 5 reaching from the floor to y = 8, wide enough to hold the runner on
// either side.
std::string Bar(const std::string& looks, bool moveUp, bool withComponent = true) {
  return Volume(20, "Bar", "TirmanmaCubugu", 5, 4, {2.4f, 8, 4},
                withComponent ? R"({"type": "TirmanmaCubugu", "fields": {"playerLooks": ")" +
                                    looks + R"(", "moveUp": )" + (moveUp ? "true" : "false") + "}}"
                              : "");
}

// A bar's side and heading, whether it carries the runner up, and whether the runner jumps into
// it or runs into it.
struct BarCase {
  const char* name;
  const char* looks;
  bool moveUp;
  bool fromTheAir;
  float side;  // runner x minus bar x once placed
  float yaw;
};

using BarCatchTest = AtFrameTimes<BarCase>;

TEST_P(BarCatchTest, CatchingABarPlacesTheRunnerFacingItAndCarriesItAtTwenty) {
  const BarCase& c = C();
  LoadLevel(Bar(c.looks, c.moveUp));
  Land();
  if (c.fromTheAir) TapFrame();
  Triggers();
  RecordingSounds sounds(engine);
  float y = Position().y;
  bool groundedBefore = mover->isGrounded;
  while (!player->hanged && Position().x < 6) {
    y = Position().y;
    groundedBefore = mover->isGrounded;
    Step();
  }
  ASSERT_TRUE(player->hanged);
  ASSERT_EQ(groundedBefore, !c.fromTheAir);
  EXPECT_EQ(sounds.Effects(), std::vector<std::string>{"bar"});
  EXPECT_NEAR(Position().x, 5 + c.side, 1e-4f);
  // Caught from the ground: lifted off it by 10 units per second over the 0.02 s physics step of
  // the catch; caught in the air: held where it was.
  EXPECT_NEAR(Position().y, c.fromTheAir ? y : y + 10 * 0.02f, 1e-3f);
  EXPECT_NEAR(Yaw(), c.yaw, 1e-3f);
  // Set to 0 at the catch, then to the climb speed by the frame's step in the air.
  EXPECT_FLOAT_EQ(player->verticalVelocity, c.moveUp ? 20.0f : -20.0f);
  EXPECT_EQ(player->moveToUpwards, c.moveUp);
  EXPECT_EQ(player->lastCollider, &Find("Bar"));
  EXPECT_THAT(Triggers(), Contains("Hang"));
  // The 0.02 s placing tween holds the runner, then it is carried at 20 units per second in place.
  for (int i = 0; i <= Frames(0.02f) && player->stopMoveWithController; ++i)
    Step();
  ASSERT_FALSE(player->stopMoveWithController);
  for (int i = 0; i < 3; ++i) {
    y = Position().y;
    Step();
    EXPECT_NEAR(Position().y - y, (c.moveUp ? 20 : -20) * dt, 1e-3f);
    EXPECT_NEAR(Position().x, 5 + c.side, 1e-4f);
  }
}

INSTANTIATE_TEST_SUITE_P(Bars, BarCatchTest,
                         BarCatchTest::Params({
                             BarCase{"LeftUpFromTheGround", "left", true, false, 1, 270},
                             BarCase{"RightUpFromTheGround", "right", true, false, -1, 90},
                             BarCase{"RightUpFromTheAir", "right", true, true, -1, 90},
                             BarCase{"RightDownFromTheAir", "right", false, true, -1, 90},
                         }),
                         BarCatchTest::Name);

class BarTest : public AtFrameTime {
 protected:
  void CatchBar(bool moveUp) {
    LoadLevel(Bar("right", moveUp));
    Land();
    while (!player->hanged && Position().x < 6)
      Step();
    ASSERT_TRUE(player->hanged);
    for (int i = 0; i <= Frames(0.02f) && player->stopMoveWithController; ++i)
      Step();
    Step();
    Triggers();
  }
};

TEST_P(BarTest, ClimbingOutOfTheTopLetsGoRisingAndSlowedUntilLanding) {
  CatchBar(true);
  while (player->hanged && Position().y < 20)
    Step();
  ASSERT_FALSE(player->hanged);
  EXPECT_TRUE(player->finishingClamp);
  EXPECT_EQ(player->lastCollider, &Find("Bar"));
  EXPECT_THAT(Triggers(), Contains("Falling"));
  // Rising, and travelling on at 17 - 10 along x.
  float x = Position().x;
  Step();
  EXPECT_NEAR(Position().x - x, 7 * dt, 1e-3f);
  EXPECT_NEAR(player->verticalVelocity, 10 - 2 * 25 * dt, 1e-4f);  // two frames of gravity
  // Landing ends the slowdown.
  for (int i = 0; i < Frames(4.0f) && !mover->isGrounded; ++i)
    Step();
  Step();
  EXPECT_FALSE(player->finishingClamp);
  x = Position().x;
  Step();
  EXPECT_NEAR(Position().x - x, 17 * dt, 1e-3f);
}

TEST_P(BarTest, TheSameBarIsNotCaughtAgainBeforeLanding) {
  // The runner lets go at the bottom by leaving the volume, then drifts back in.
  CatchBar(true);
  player->OnTriggerExit(*Find("Bar").GetComponent<Collider>());
  ASSERT_FALSE(player->hanged);
  player->OnTriggerEnter(*Find("Bar").GetComponent<Collider>());
  EXPECT_FALSE(player->hanged);
  // Anything else touched or left in between would allow it again.
  player->lastCollider = nullptr;
  player->OnTriggerEnter(*Find("Bar").GetComponent<Collider>());
  EXPECT_TRUE(player->hanged);
}

// The tap frame's move off a bar: the burst velocity over the frame time, then the frame's own
// move at 17 along x with the climb speed less a frame of gravity.
Vector3 MoveOffTheBar(Vector3 burst, float dt) {
  return burst * dt + Vector3{17 * dt, (20 - 25 * dt) * dt, 0};
}

TEST_P(BarTest, OnlyAPointerTapLetsGoWithoutAnExtraJump) {
  CatchBar(true);
  ASSERT_FALSE(player->extraJump);
  TapFrame();
  EXPECT_TRUE(player->hanged);  // Space does not count here
  const Vector3 before = Position();
  PointerFrame();
  EXPECT_FALSE(player->hanged);
  EXPECT_THAT(Triggers(), Contains("Falling"));
  // Burst (10 f.x, 4 × jumpFroce, f.z).
  EXPECT_TRUE(Vector3::ApproxEqual(Position() - before, MoveOffTheBar({10, 100, 0}, dt), 1e-3f))
      << (Position() - before).ToString();
}

TEST_P(BarTest, AnAirTapWithTheExtraJumpJumpsOffTheBar) {
  CatchBar(true);
  player->extraJump = true;
  const Vector3 before = Position();
  TapFrame();
  EXPECT_FALSE(player->hanged);
  EXPECT_FALSE(player->extraJump);
  // Burst (10 f.x, 2 × jumpFroce, f.z).
  EXPECT_TRUE(Vector3::ApproxEqual(Position() - before, MoveOffTheBar({10, 50, 0}, dt), 1e-3f))
      << (Position() - before).ToString();
}

INSTANTIATE_TEST_SUITE_P(FrameTimes, BarTest, ::testing::ValuesIn(kFrameTimes), AtFrameTime::Name);

TEST_F(PlayerSceneTest, ABarWithoutItsComponentIsIgnoredWithOneErrorLine) {
  LoadLevel(Bar("right", true, false));
  Land();
  Step(40);
  EXPECT_FALSE(player->hanged);
  EXPECT_GT(Position().x, 8.0f);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("'Bar'"), std::string::npos);
}

// A rope: parent "Swing" at (8, 3, 0.6) rolled -20 degrees (rising toward +x), with "Right" and
// "Left" children.
std::string Rope(bool withLeft = true) {
  std::string text =
      R"({"id": 30, "name": "Swing", "position": [8, 3, 0.6], "rotation": [0, 0, -20]},
    {"id": 31, "name": "Right", "parent": 30, "position": [4, 0, 0]})";
  if (withLeft) text += R"(, {"id": 32, "name": "Left", "parent": 30, "position": [-4, 0, 0]})";
  text += ", " + Volume(33, "Rope", "Rope", 0, 0, {8, 3, 4}, "", 30);
  return text;
}

class RopeTest : public AtFrameTime {
 protected:
  // Places the runner at the rope's low end and runs frames until it holds the rope.
  void TakeRope() {
    LoadLevel(Rope());
    Land();
    player->freezeX = true;  // as after a freezing pad: no x motion until a rope
    Triggers();
    // Without x motion the runner never reaches the rope: place it at the rope's end.
    player->GetTransform().SetPosition({4.6f, 2, 0});
    for (int i = 0; i < Frames(0.1f) && !player->holdingToRope; ++i)
      Step();
    ASSERT_TRUE(player->holdingToRope);
  }
};

TEST_P(RopeTest, CatchingARopeRidesItAtFortyAndClearsAFrozenX) {
  RecordingSounds sounds(engine);
  TakeRope();
  EXPECT_EQ(sounds.Count("rope"), 1);
  EXPECT_FALSE(player->freezeX);
  EXPECT_TRUE(player->zAxisFreezedByObject);
  EXPECT_TRUE(player->extraJump);
  EXPECT_THAT(Triggers(), Contains("Hold"));
  EXPECT_NEAR(player->GetTransform().EulerAngles().x, 340.0f, 1e-3f);
  EXPECT_NEAR(Position().z, 0.6f, 1e-4f);  // the rope's depth, kept
  const Vector3 before = Position();
  Step();
  const Vector3 f = player->GetTransform().Forward();
  EXPECT_NEAR(Vector3::Distance(Position(), before + 40 * dt * f), 0, 1e-2f);
  EXPECT_FLOAT_EQ(player->verticalVelocity, 0.0f);
  // Riding off the end: falling from -1 (less that frame's gravity), level again, the rope
  // remembered.
  for (int i = 0; i < Frames(0.6f) && player->holdingToRope; ++i)
    Step();
  EXPECT_FALSE(player->holdingToRope);
  EXPECT_FALSE(mover->isGrounded);
  EXPECT_NEAR(player->verticalVelocity, -1 - 25 * dt, 1e-4f);
  EXPECT_FALSE(player->zAxisFreezedByObject);
  EXPECT_NEAR(player->GetTransform().EulerAngles().x, 0.0f, 1e-3f);
  EXPECT_EQ(player->lastCollider, &Find("Rope"));
  EXPECT_THAT(Triggers(), Contains("Falling"));
}

TEST_P(RopeTest, AnAirTapLetsGoOfTheRope) {
  TakeRope();
  Triggers();
  const Vector3 f = player->GetTransform().Forward();
  const Vector3 before = Position();
  TapFrame();
  EXPECT_FALSE(player->holdingToRope);
  EXPECT_FALSE(player->extraJump);
  EXPECT_THAT(Triggers(), ElementsAre("Falling"));
  EXPECT_TRUE(player->zAxisFreezedByObject);  // until the rope's volume is left
  // The burst (2 f.x, -1, f.z) over the frame time, then the frame's move at 17 along the level
  // heading with one frame of gravity.
  const Vector3 expected = Vector3{2 * f.x, -1, f.z} * dt + Vector3{17 * dt, -25 * dt * dt, 0};
  EXPECT_TRUE(Vector3::ApproxEqual(Position() - before, expected, 1e-3f))
      << (Position() - before).ToString() << " expected " << expected.ToString();
}

INSTANTIATE_TEST_SUITE_P(FrameTimes, RopeTest, ::testing::ValuesIn(kFrameTimes), AtFrameTime::Name);

TEST_F(PlayerSceneTest, ARopeWithoutBothEndsIsIgnoredWithOneErrorLine) {
  LoadLevel(Rope(false));
  Land();
  Step(40);
  EXPECT_FALSE(player->holdingToRope);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("'Rope'"), std::string::npos);
}

// A pole turning runners left: parent "Stand" at x = 6 with "Bottom" at (9, 5) and the pole
// volume from y = 4 to 8, reached by a jump; fromTheGround: "Bottom" on the floor at (0, 1), away
// from the pole the way the runner leaves, and the volume from the floor up, met running.
std::string Pole(bool transport, bool withBottom = true, bool fromTheGround = false) {
  std::string text = R"({"id": 40, "name": "Stand", "position": [6, 0, 0]})";
  if (withBottom) {
    text += R"(, {"id": 41, "name": "Bottom", "parent": 40, "position": [)" +
            std::string(fromTheGround ? "-6, 1" : "3, 5") + R"(, 0]})";
  }
  text +=
      ", " + Volume(42, "Pole", "Direk", 0, fromTheGround ? 4 : 6, {1, fromTheGround ? 8 : 4.0f, 4},
                    R"({"type": "Direk", "fields": {"playerDirection": "Left",
                            "transportToBottom": )" +
                        std::string(transport ? "true" : "false") + "}}",
                    40);
  return text;
}

// The running dust as a child of the runner, for the runner's "runEffect" field.
const char* kRunDust =
    R"({"id": 25, "name": "RunDust", "parent": 1, "position": [0, -0.95, 0], "components": [
         {"type": "ParticleEffect"}]})";

class PoleTest : public AtFrameTime {};

TEST_P(PoleTest, APoleHidesTheRunnerRidesItDownAndReleasesItTwoDownAndTwoForward) {
  LoadLevel(Pole(true));
  Land();
  TapFrame();
  Triggers();
  while (!player->stopMoveWithController && Position().x < 7)
    Step();
  ASSERT_TRUE(player->stopMoveWithController);
  EXPECT_NEAR(Yaw(), 270.0f, 1e-3f);
  EXPECT_EQ(player->lastCollider, &Find("Pole"));
  for (const char* part : {"Model", "ModelHead"})
    EXPECT_FALSE(Find(part).GetComponent<Renderer>()->IsEnabled()) << part;
  // The 0.5 s ride ends at the bottom; that frame's release moves exactly (2 f.x, -2, 2 f.z),
  // whatever the frame time.
  const double rideFrom = engine.GetTime().time;
  while (player->stopMoveWithController && engine.GetTime().time < rideFrom + 1)
    Step();
  EXPECT_NEAR(engine.GetTime().time - rideFrom, 0.5, dt + 1e-4);
  EXPECT_NEAR(Position().x, 9 - 2, 1e-3f);
  EXPECT_NEAR(Position().y, 5 - 2, 1e-3f);
  EXPECT_FLOAT_EQ(player->verticalVelocity, -2.0f);
  EXPECT_EQ(player->lastMove, Vector3());
  EXPECT_THAT(Triggers(), Contains("Falling"));
  for (const char* part : {"Model", "ModelHead"})
    EXPECT_TRUE(Find(part).GetComponent<Renderer>()->IsEnabled()) << part;
}

TEST_P(PoleTest, APoleRideFromTheGroundShowsNoDustUntilTheRelease) {
  LoadLevel(Pole(true, true, true) + ", " + kRunDust, {0, 1.1f, 0}, 90, true, R"("runEffect": 25)");
  Land();
  Step();
  SceneObject& dust = Find("RunDust");
  ASSERT_TRUE(dust.ActiveSelf()) << "running on the ground raises dust";
  while (!player->stopMoveWithController && Position().x < 7)
    Step();
  ASSERT_TRUE(player->stopMoveWithController);
  ASSERT_TRUE(mover->isGrounded) << "taken from the ground, the mover keeps its grounded flag";
  const int bornBefore = dust.GetComponent<ParticleEffect>()->AliveCount();
  int frames = 0;
  while (player->stopMoveWithController && frames < Frames(1.0f)) {
    EXPECT_FALSE(dust.ActiveSelf()) << "frame " << frames << " of the ride";
    Step();
    ++frames;
  }
  ASSERT_FALSE(player->stopMoveWithController);
  // The dust already in the air dies out during the 0.5 s ride; none is born on the pole.
  EXPECT_EQ(dust.GetComponent<ParticleEffect>()->AliveCount(), 0) << bornBefore << " before";
  // Released at the foot (2 down is the floor): running on and raising dust again.
  Land();
  Step();
  EXPECT_TRUE(dust.ActiveSelf());
  Step(Frames(0.1f));
  EXPECT_GT(dust.GetComponent<ParticleEffect>()->AliveCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(FrameTimes, PoleTest, ::testing::ValuesIn(kFrameTimes), AtFrameTime::Name);

// A backend that asks for frames and draws nothing, so that the render system builds them.
class FrameBackend : public RenderBackend {
 public:
  bool WantsFrames() const override { return true; }
  int Width() const override { return 540; }
  int Height() const override { return 960; }
  void SetStaticBatch(int, std::span<const LitVertex>, std::span<const std::uint32_t>) override {}
  void ReleaseStaticBatch(int) override {}
  void Draw(const RenderFrame&) override {}
  RenderStats Stats() const override { return {}; }
};

TEST_F(PlayerSceneTest, TheRunnersBlobShadowIsGoneWhileThePoleHidesIt) {
  LoadLevel(Pole(true) + R"(, {"id": 50, "name": "Eye", "position": [0, 5, -15],
                               "components": [{"type": "Camera"}]})");
  FrameBackend backend;
  RenderSystem& render = RenderSystem::Of(engine);
  render.SetBackend(&backend);
  // The blended world quads of the last frame: the runner's shadow is the only one here.
  auto shadows = [&] { return render.LastFrame().worldBlend.size() / 6; };
  Land();
  EXPECT_EQ(shadows(), 1u);
  TapFrame();
  while (!player->stopMoveWithController && Position().x < 7)
    Step();
  ASSERT_TRUE(player->stopMoveWithController);
  // Down the pole to where the ground is near enough for a shadow.
  while (player->stopMoveWithController && Position().y > 5.5f) {
    EXPECT_EQ(shadows(), 0u) << "the model is hidden for the ride, at y " << Position().y;
    Step();
  }
  ASSERT_TRUE(player->stopMoveWithController);
  EXPECT_EQ(shadows(), 0u);
  // The same frame with one part of the model shown again has one.
  Find("ModelHead").GetComponent<Renderer>()->SetEnabled(true);
  render.OnRender();
  EXPECT_EQ(shadows(), 1u);
  Find("ModelHead").GetComponent<Renderer>()->SetEnabled(false);
  while (player->stopMoveWithController)
    Step();
  Step();
  EXPECT_EQ(shadows(), 1u) << "shown again after the ride";
  render.SetBackend(nullptr);
}

TEST_F(PlayerSceneTest, APoleThatDoesNotTransportDoesNothing) {
  LoadLevel(Pole(false));
  Land();
  TapFrame();
  Step(40);
  EXPECT_GT(Position().x, 10.0f);
  EXPECT_FALSE(player->stopMoveWithController);
  EXPECT_TRUE(errors.empty());
  // Entering it leaves lastCollider as it was.
  SceneObject& marker = Find("Stand");
  player->lastCollider = &marker;
  player->OnTriggerEnter(*Find("Pole").GetComponent<Collider>());
  EXPECT_EQ(player->lastCollider, &marker);
}

TEST_F(PlayerSceneTest, APoleWithoutBottomIsIgnoredWithOneErrorLine) {
  LoadLevel(Pole(true, false));
  Land();
  TapFrame();
  Step(40);
  EXPECT_GT(Position().x, 10.0f);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("'Pole'"), std::string::npos);
}

// Hand-holds from x = 4 to 20, y = 7 to 9, met by a jump.
std::string HandHolds() {
  return Volume(50, "Holds", "Hold", 12, 8, {16, 2, 4});
}

class HandHoldTest : public AtFrameTime {
 protected:
  void Hang() {
    LoadLevel(HandHolds());
    Land();
    TapFrame();  // up into the hand-holds
    for (int i = 0; i < Frames(0.8f) && !player->holdingToLadder; ++i)
      Step();
    ASSERT_TRUE(player->holdingToLadder);
    Triggers();
  }
};

TEST_P(HandHoldTest, HangingKeepsTheHeightAndLeavingTheEndJumps) {
  Hang();
  EXPECT_FLOAT_EQ(animator->GetSpeed(), 2.0f);
  EXPECT_TRUE(player->extraJump);
  const float y = Position().y;
  for (int i = 0; i < 10; ++i) {
    const float x = Position().x;
    Step();
    EXPECT_NEAR(Position().y, y, 1e-4f);
    EXPECT_NEAR(Position().x - x, 17 * dt, 1e-3f);
  }
  while (player->holdingToLadder && Position().x < 30)
    Step();
  EXPECT_FALSE(player->holdingToLadder);
  EXPECT_FLOAT_EQ(animator->GetSpeed(), 1.0f);
  EXPECT_THAT(Triggers(), Contains("Jumping"));
}

TEST_P(HandHoldTest, AnAirTapLetsGo) {
  Hang();
  const Vector3 before = Position();
  TapFrame();
  EXPECT_FALSE(player->holdingToLadder);
  EXPECT_FALSE(player->extraJump);
  EXPECT_FLOAT_EQ(animator->GetSpeed(), 1.0f);
  EXPECT_THAT(Triggers(), ElementsAre("Falling"));
  // The burst (2 f.x, -1, f.z) over the frame time, then the frame's move at 17 along x, falling
  // from 0 with one frame of gravity.
  const Vector3 expected = Vector3{2, -1, 0} * dt + Vector3{17 * dt, -25 * dt * dt, 0};
  EXPECT_TRUE(Vector3::ApproxEqual(Position() - before, expected, 1e-3f))
      << (Position() - before).ToString() << " expected " << expected.ToString();
}

INSTANTIATE_TEST_SUITE_P(FrameTimes, HandHoldTest, ::testing::ValuesIn(kFrameTimes),
                         AtFrameTime::Name);

// A fake AI runner kind for the lastCollider rule: only its registered name matters.
class FakeAiRunner : public Component {};

TEST_F(PlayerSceneTest, LeavingAnAiRunnerKeepsLastColliderAndLeavingOtherVolumesClearsIt) {
  RegisterKind<FakeAiRunner>("AIController");
  LoadLevel(Volume(60, "Rival", "AIEnemy", 50, 1, {1, 2, 1}, R"({"type": "AIController"})") + ", " +
                Volume(61, "CheckPoint", "Untagged", 60, 1, {1, 2, 1}) + ", " +
                Volume(62, "Wall", "Untagged", 70, 1, {1, 2, 1}),
            {0, 40, 0}, 90, false);
  Step();
  SceneObject& wall = Find("Wall");
  player->lastCollider = &wall;
  player->OnTriggerExit(*Find("Rival").GetComponent<Collider>());
  EXPECT_EQ(player->lastCollider, &wall);
  player->OnTriggerExit(*Find("CheckPoint").GetComponent<Collider>());
  EXPECT_EQ(player->lastCollider, nullptr);
  // A rope already remembered counts as any other volume.
  player->lastCollider = &wall;
  wall.tag = "Rope";
  player->OnTriggerExit(*wall.GetComponent<Collider>());
  EXPECT_EQ(player->lastCollider, nullptr);
}

TEST_F(PlayerSceneTest, PiecesAndPartsFreedWhileTheLevelRunsAreForgotten) {
  LoadLevel(Bar("right", true) + ", " +
            R"({"id": 21, "name": "RampA", "layer": 12, "position": [30, -0.49, 0], "components": [
                {"type": "BoxCollider", "fields": {"size": [4, 1, 10]}},
                {"type": "SlideObject"}]})");
  Land();
  while (!player->hanged && Position().x < 6)
    Step();
  ASSERT_EQ(player->lastCollider, &Find("Bar"));
  engine.Destroy(Find("Bar"));
  Step();
  EXPECT_EQ(player->lastCollider, nullptr);
  player->hanged = false;
  Land();
  while (!player->sliding && Position().x < 32)
    Step();
  ASSERT_TRUE(player->sliding);
  engine.Destroy(Find("RampA"));
  engine.Destroy(Find("Model"));
  Step();
  EXPECT_EQ(player->lastRay, nullptr);
  EXPECT_EQ(player->GetNewAnimator(), nullptr);
  EXPECT_EQ(player->playerDummy, nullptr);
  EXPECT_TRUE(errors.empty()) << "a freed ramp is not a malformed one: " << errors.front();
  // The runner runs on without its model.
  const float x = Position().x;
  Step(10);
  EXPECT_GT(Position().x, x + 3);
}

TEST_F(PlayerSceneTest, PartsDestroyedOnTheirOwnAreForgotten) {
  LoadLevel();
  Land();
  ASSERT_NE(player->GetNewAnimator(), nullptr);
  engine.Destroy(*player->GetNewAnimator());
  Step();
  EXPECT_EQ(player->GetNewAnimator(), nullptr);
  EXPECT_NE(player->playerDummy, nullptr) << "the model's object itself stays";
  // The runner runs on without its controller.
  const float x = Position().x;
  Step(10);
  EXPECT_GT(Position().x, x + 2);
}

TEST_F(PlayerSceneTest, AGroundedFrameForgetsLastCollider) {
  LoadLevel();
  Land();
  player->lastCollider = &Find("Floor");
  Step();
  EXPECT_EQ(player->lastCollider, nullptr);
}

TEST_F(PlayerSceneTest, ClipOperationsAreReachableByName) {
  LoadLevel();
  Land();
  player->speed = 3;
  ASSERT_TRUE(player->CallOperation("FreezeAnimationSpeed"));
  EXPECT_FLOAT_EQ(animator->GetSpeed(), 0.0f);
  ASSERT_TRUE(player->CallOperation("SetRunningAnimation"));
  EXPECT_FLOAT_EQ(animator->GetSpeed(), 1.0f);
  EXPECT_FLOAT_EQ(player->speed, 17.0f);
  ASSERT_TRUE(player->CallOperation("CheckGround"));
  Triggers();
  ASSERT_TRUE(player->CallOperation("DelayedSliding"));
  EXPECT_THAT(Triggers(), ElementsAre("Slide"));
  ASSERT_TRUE(player->CallOperation("RunClampAnimation"));
  EXPECT_THAT(Triggers(), ElementsAre("Hang"));
  player->fallingCheckFault = true;
  ASSERT_TRUE(player->CallOperation("ResetFallingFault"));
  EXPECT_FALSE(player->fallingCheckFault);
  ASSERT_TRUE(player->CallOperation("CheckFalling"));
  EXPECT_TRUE(errors.empty());
}

TEST_F(PlayerSceneTest, TheHalfTimeRoutineEndsTheOtherWaitsAndCallsItsOperation) {
  LoadLevel();
  Land();
  Step(2);
  EnterState("Sliding");
  player->runningAnimPlayed = true;  // no landing trigger in the way
  player->StartRoutine(player->WaitForRunningAnimationDone("ignored", "Hold"));
  player->StartRoutine(player->CheckAnimationReachedHalfTime("DelayedSliding"));
  EXPECT_TRUE(player->checkedAnimationIsRunning);
  // The 1 s clip reaches 1 - t <= 0.5 after half a second.
  Step(20);
  EXPECT_THAT(Triggers(), IsEmpty());
  Step(10);
  EXPECT_FALSE(player->checkedAnimationIsRunning);
  EXPECT_THAT(Triggers(), ElementsAre("Slide"));  // never "Hold": that wait ended too
  Step(60);
  EXPECT_THAT(Triggers(), ::testing::Not(Contains("Hold")));
}

// One of the animation-wait routines and whether the runner has its controller: with one they
// wait for the state, without one they end at once.
struct WaitCase {
  const char* name;
  Routine (*start)(PlayerController& player);
  bool withController;
};

class AnimationWaitTest : public PlayerSceneTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(AnimationWaitTest, WaitsForTheStateOnlyWithAController) {
  const WaitCase& c = GetParam();
  LoadLevel();
  Land();
  Step(2);
  EnterState("Sliding");
  if (!c.withController) {
    engine.Destroy(*animator);
    Step();
    ASSERT_EQ(player->GetNewAnimator(), nullptr);
  }
  const std::size_t before = engine.Routines().Count();
  player->StartRoutine(c.start(*player));
  Step();
  EXPECT_EQ(engine.Routines().Count(), before + (c.withController ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(
    Waits, AnimationWaitTest,
    ::testing::Values(
        WaitCase{"RunningDoneWithController",
                 [](PlayerController& p) { return p.WaitForRunningAnimationDone("", "Hold"); },
                 true},
        WaitCase{"RunningDoneWithoutController",
                 [](PlayerController& p) { return p.WaitForRunningAnimationDone("", "Hold"); },
                 false},
        WaitCase{"SlidingDoneWithController",
                 [](PlayerController& p) { return p.WaitForSlidingAnimationDone(); }, true},
        WaitCase{"SlidingDoneWithoutController",
                 [](PlayerController& p) { return p.WaitForSlidingAnimationDone(); }, false},
        WaitCase{"HalfTimeWithController",
                 [](PlayerController& p) { return p.CheckAnimationReachedHalfTime("CheckGround"); },
                 true},
        WaitCase{"HalfTimeWithoutController",
                 [](PlayerController& p) { return p.CheckAnimationReachedHalfTime("CheckGround"); },
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerSceneTest, TheDelayedStateChangerSetsItsTriggerAfterItsDelay) {
  LoadLevel();
  Land();
  Step(2);
  Triggers();
  player->StartRoutine(player->DelayedAnimatorStateChanger("Hold", 0.2f));
  Step(9);
  EXPECT_THAT(Triggers(), IsEmpty());
  Step(2);
  EXPECT_THAT(Triggers(), ElementsAre("Hold"));
}

}  // namespace
}  // namespace lapdash::testing
