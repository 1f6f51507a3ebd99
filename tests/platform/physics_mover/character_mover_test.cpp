// The character mover in a real engine: grounded flag, sliding, steps, tunnelling, contacts and
// bad input.
#include "platform/physics/character_mover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/physics/physics_world.h"
#include "platform/physics_mover/mover_fixture.h"
#include "platform/reflect/registry.h"

namespace lapdash::testing {
namespace {

constexpr float kRest = 1.08f;  // the position's y of a mover resting on a floor at y = 0

// ---- Grounded flag ----

struct GroundCase {
  std::string name;
  float slopeDegrees;   // the ground's tilt about z (0: flat)
  Vector3 run;          // run velocity, units per second
  Vector3 origin;       // where the scene is built
  bool grounded;        // expected in every frame once landed
  float pressDown = 0;  // vertical speed set when the run starts (0: the landing speed is kept)
};

void PrintTo(const GroundCase& c, std::ostream* os) {
  *os << c.name;
}

class GroundTable : public MoverTest, public ::testing::WithParamInterface<GroundCase> {};

// Drops onto the ground, then runs for 3 seconds: on ground no steeper than the limit the flag is
// true in every frame; on steeper ground it is never true and the mover slides down.
TEST_P(GroundTable, GroundedInEveryFrameOrNever) {
  const GroundCase& c = GetParam();
  const float cosine = std::cos(c.slopeDegrees * kDeg2Rad);
  AddBox("Ground", c.origin + Vector3(0, -0.5f, 0), {400, 1, 40}, {0, 0, c.slopeDegrees});
  // The surface is at -0.5 + 0.5 / cos above the box centre; start 1 unit above it.
  TestRunner& runner = AddRunner("Runner", c.origin + Vector3(0, 1.58f + 0.5f / cosine, 0));
  Step(30);
  runner.run = c.run;
  if (c.pressDown != 0) runner.verticalVelocity = c.pressDown;
  runner.grounded.clear();
  runner.heights.clear();
  Step(180);
  const auto groundedFrames = std::count(runner.grounded.begin(), runner.grounded.end(), true);
  if (c.grounded) {
    EXPECT_EQ(groundedFrames, 180);
  } else {
    EXPECT_EQ(groundedFrames, 0);
    EXPECT_LT(runner.heights.back(), runner.heights.front() - 1.0f) << "did not slide down";
    // Running into it does not walk it up, not even for a frame.
    for (std::size_t i = 1; i < runner.heights.size(); ++i) {
      EXPECT_LE(runner.heights[i], runner.heights[i - 1] + 1e-4f) << "climbed in frame " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ground, GroundTable,
    ::testing::Values(
        GroundCase{"FlatStanding", 0, {}, {}, true},
        GroundCase{"FlatRunning", 0, {17, 0, 0}, {}, true},
        GroundCase{"FlatRunningBack", 0, {-17, 0, 0}, {}, true},
        GroundCase{"FarFromOrigin", 0, {17, 0, 0}, {10000, 10000, 10000}, true},
        GroundCase{"Slope30Up", 30, {8, 0, 0}, {}, true},
        // Downhill the mover stays on the ground only while its vertical speed keeps up with the
        // slope (17 × tan 30 = 9.8, 17 × tan 44 = 16.4 units/s): no snapping down.
        GroundCase{"Slope30Down", 30, {-17, 0, 0}, {}, true, -10},
        GroundCase{"Slope44Standing", 44, {}, {}, true},
        GroundCase{"Slope44Down", 44, {-17, 0, 0}, {}, true, -17},
        GroundCase{"Slope46Standing", 46, {}, {}, false},
        GroundCase{"Slope60Standing", 60, {}, {}, false},
        GroundCase{"Slope46RunningUp", 46, {8, 0, 0}, {}, false, -0.5f},
        GroundCase{"Slope60RunningUp", 60, {8, 0, 0}, {}, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(MoverTest, TopOfAJumpIsNotGrounded) {
  AddFloor();
  TestRunner& runner = AddRunner("Runner", {0, kRest, 0}, {8, 0, 0});
  Step(10);
  ASSERT_TRUE(runner.grounded.back());
  runner.verticalVelocity = 10;  // a jump: up 2 units over 0.4 s
  runner.grounded.clear();
  runner.heights.clear();
  Step(60);
  const auto top = std::max_element(runner.heights.begin(), runner.heights.end());
  const auto topFrame = top - runner.heights.begin();
  EXPECT_NEAR(*top, kRest + 2.0f, 0.1f);
  for (int i = 0; i <= topFrame; ++i)
    EXPECT_FALSE(runner.grounded[i]) << "frame " << i;
  EXPECT_TRUE(runner.grounded.back());
}

TEST_F(MoverTest, StandsOnAnotherMover) {
  AddFloor();
  TestRunner& below = AddRunner("Below", {0, kRest, 0});
  TestRunner& above = AddRunner("Above", {0, 3.5f, 0});
  Step(60);
  above.grounded.clear();
  Step(60);
  EXPECT_EQ(std::count(above.grounded.begin(), above.grounded.end(), true), 60);
  // Resting on the lower capsule's top, one skin above it.
  EXPECT_NEAR(above.GetTransform().Position().y, kRest + 2.08f, 1e-3f);
  EXPECT_TRUE(Contacts(MoverOf(above)).contacts.back().collider == &MoverOf(below));
}

// ---- Sliding along walls ----

TEST_F(MoverTest, DiagonalMoveIntoWallKeepsItsTangentialPart) {
  AddFloor();
  AddBox("Wall", {3, 2, 0}, {1, 4, 40});  // face towards -x at x = 2.5
  CharacterMover& mover = AddMover("Runner", {1, kRest, 0});
  const CollisionFlags flags = mover.Move({2, -0.1f, 2});
  EXPECT_TRUE(HasFlags(flags, CollisionFlags::Sides | CollisionFlags::Below));
  const Vector3 p = mover.GetTransform().Position();
  EXPECT_NEAR(p.x, 2.5f - 0.58f, 1e-4f);
  EXPECT_NEAR(p.z, 2.0f, 1e-4f);
  // Against the wall, frame after frame, the whole tangential part goes through.
  for (int i = 0; i < 30; ++i)
    mover.Move({0.3f, -0.1f, 0.3f});
  EXPECT_NEAR(mover.GetTransform().Position().z, 2.0f + 30 * 0.3f, 1e-3f);
  EXPECT_NEAR(mover.GetTransform().Position().x, 2.5f - 0.58f, 1e-4f);
  EXPECT_TRUE(mover.isGrounded);
}

TEST_F(MoverTest, SlidesAlongTheCreaseOfTwoWalls) {
  AddFloor();
  // A corner open towards -x, -z; the walls meet at 90 degrees around the edge at x = 2, z = 2.
  AddBox("WallX", {3, 2, 0}, {2, 4, 8});
  AddBox("WallZ", {-2, 2, 3}, {10, 4, 2});
  CharacterMover& mover = AddMover("Runner", {0, kRest, 0});
  for (int i = 0; i < 40; ++i)
    mover.Move({0.3f, -0.1f, 0.3f});
  const Vector3 p = mover.GetTransform().Position();
  EXPECT_NEAR(p.x, 2.0f - 0.58f, 1e-3f);
  EXPECT_NEAR(p.z, 2.0f - 0.58f, 1e-3f);
  EXPECT_NEAR(p.y, kRest, 1e-3f);
}

// ---- Step offset ----

struct StepCase {
  std::string name;
  float stepHeight;
  float speed;  // units per second towards the step
  bool climbed;
};

void PrintTo(const StepCase& c, std::ostream* os) {
  *os << c.name;
}

class StepTable : public MoverTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepTable, ClimbsStepsUpToTheStepOffset) {
  const StepCase& c = GetParam();
  AddFloor();
  AddBox("Step", {32, c.stepHeight * 0.5f, 0}, {60, c.stepHeight, 40});  // front face at x = 2
  TestRunner& runner = AddRunner("Runner", {0.5f, kRest, 0}, {c.speed, 0, 0});
  MoverOf(runner).stepOffset = 0.5f;
  Step(120);
  const Vector3 p = runner.GetTransform().Position();
  if (c.climbed) {
    EXPECT_GT(p.x, 2.0f);
    EXPECT_NEAR(p.y, kRest + c.stepHeight, 1e-3f);
  } else {
    EXPECT_NEAR(p.x, 2.0f - 0.58f, 1e-3f);
    EXPECT_NEAR(p.y, kRest, 1e-3f);
  }
  // Grounded through the climb (no frame in the air): the step-up ends on the step.
  EXPECT_EQ(std::count(runner.grounded.begin() + 5, runner.grounded.end(), false), 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, StepTable,
                         ::testing::Values(StepCase{"Step02", 0.2f, 8, true},
                                           StepCase{"Step045", 0.45f, 8, true},
                                           StepCase{"Step045Slow", 0.45f, 1, true},
                                           StepCase{"Step045Fast", 0.45f, 25, true},
                                           StepCase{"Step06", 0.6f, 8, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(MoverTest, NoStepUpWhileMovingUp) {
  AddFloor();
  AddBox("Step", {12, 0.2f, 0}, {20, 0.4f, 40});  // front face at x = 2, top edge at y = 0.4
  CharacterMover& up = AddMover("MovingUp", {1.3f, kRest, 0});
  CharacterMover& level = AddMover("MovingLevel", {1.3f, kRest, 5});
  up.stepOffset = level.stepOffset = 0.5f;
  // Moving up and sideways: no lift, so the step's top edge stops the lower sphere (centre 0.19
  // above the edge, 0.58 away).
  up.Move({0.5f, 0.01f, 0});
  EXPECT_NEAR(up.GetTransform().Position().x, 2.0f - std::sqrt(0.58f * 0.58f - 0.19f * 0.19f),
              1e-4f);
  EXPECT_NEAR(up.GetTransform().Position().y, kRest + 0.01f, 1e-4f);
  EXPECT_TRUE(HasFlags(up.collisionFlags, CollisionFlags::Sides));
  // The same move going slightly down steps up onto the edge.
  level.Move({0.5f, -0.01f, 0});
  EXPECT_NEAR(level.GetTransform().Position().x, 1.8f, 1e-4f);
  EXPECT_GT(level.GetTransform().Position().y, kRest + 0.3f);
  EXPECT_TRUE(level.isGrounded);
}

// ---- No tunnelling ----

TEST_F(MoverTest, ThinWallStopsFastRunnersAtThirtyFramesPerSecond) {
  AddFloor();
  AddBox("ThinWall", {10, 2, 0}, {0.02f, 4, 40});  // face towards -x at x = 9.99
  for (float speed : {30.0f, 40.0f, 400.0f}) {
    CharacterMover& mover = AddMover("Runner", {0, kRest, 0});
    float vy = 0;
    for (int frame = 0; frame < 60; ++frame) {
      vy -= 25.0f / 30.0f;
      if (mover.isGrounded) vy = -1;
      mover.Move(Vector3(speed, vy, 0) / 30.0f);
      ASSERT_LT(mover.GetTransform().Position().x, 9.99f - 0.5f) << "speed " << speed;
    }
    EXPECT_NEAR(mover.GetTransform().Position().x, 9.99f - 0.58f, 1e-3f);
    mover.GetObject().SetActive(false);
  }
}

TEST_F(MoverTest, AxisAlignedMotionFarOutStopsAtTheExactFace) {
  const Vector3 far(10000, 10000, -10000);
  AddFloor(0, far);
  AddBox("Wall", far + Vector3(-6, 2, 0), {1, 4, 40});  // face towards +x at far.x - 5.5
  CharacterMover& mover = AddMover("Runner", far + Vector3(0, kRest, 0));
  for (int i = 0; i < 30; ++i)
    mover.Move({-0.5f, 0, 0});
  EXPECT_NEAR(mover.GetTransform().Position().x, far.x - 5.5f + 0.58f, 2e-3f);
  EXPECT_EQ(Contacts(mover).contacts.back().normal, Vector3(1, 0, 0));
}

TEST_F(MoverTest, SuperJumpStopsUnderTheCeiling) {
  AddFloor();
  AddBox("Ceiling", {0, 8, 0}, {40, 0.05f, 40});  // underside at y = 7.975
  for (float speed : {300.0f, 900.0f, 1e6f}) {
    CharacterMover& mover = AddMover("Runner", {0, kRest, 0});
    const CollisionFlags flags = mover.Move(Vector3(5, speed, 0) / 30.0f);
    EXPECT_TRUE(HasFlags(flags, CollisionFlags::Above)) << speed;
    EXPECT_NEAR(mover.GetTransform().Position().y, 7.975f - 1.08f, 1e-3f) << speed;
    ASSERT_FALSE(Contacts(mover).contacts.empty());
    EXPECT_EQ(Contacts(mover).contacts.front().normal, Vector3(0, -1, 0));
    mover.GetObject().SetActive(false);
  }
}

// ---- Contacts ----

TEST_F(MoverTest, ContactsPerMoveWithExactNormals) {
  BoxCollider& floor = AddFloor();
  BoxCollider& wall = AddBox("Wall", {-3, 2, 0}, {1, 4, 40});  // faces +x at x = -2.5
  CharacterMover& mover = AddMover("Runner", {-1, kRest, 0});
  ContactLog& log = Contacts(mover);
  mover.Move({-1, -0.2f, 0});
  // The wall in the side pass, then the floor in the down pass; one contact each.
  ASSERT_EQ(log.contacts.size(), 2u);
  const MoverContact& w = log.contacts[0];
  EXPECT_EQ(w.collider, &wall);
  EXPECT_EQ(w.object, &wall.GetObject());
  EXPECT_EQ(w.transform, &wall.GetTransform());
  EXPECT_EQ(w.normal, Vector3(1, 0, 0));
  EXPECT_FLOAT_EQ(w.point.x, -2.5f);
  EXPECT_EQ(w.moveDirection, Vector3(-1, 0, 0));
  EXPECT_NEAR(w.moveLength, 2.5f - 0.58f - 1.0f, 1e-4f);
  EXPECT_EQ(log.contacts[1].collider, &floor);
  EXPECT_EQ(log.contacts[1].normal, Vector3(0, 1, 0));
  EXPECT_FLOAT_EQ(log.contacts[1].point.y, 0.0f);
  // Handlers run after the move is done: they see its grounded flag.
  EXPECT_TRUE(log.groundedSeen);
  // A move that touches nothing reports nothing.
  log.contacts.clear();
  mover.Move({1, 0.5f, 0});
  EXPECT_TRUE(log.contacts.empty());
  EXPECT_EQ(mover.collisionFlags, CollisionFlags::None);
  EXPECT_FALSE(mover.isGrounded);
}

// A handler that changes its owner's state, as game code does with its move vector.
class Bouncer : public Component {
 public:
  Vector3 moveVector{-5, 0, 0};
  int calls = 0;
  void OnMoverContact(const MoverContact& contact) override {
    ++calls;
    if (contact.normal.x == 1.0f) moveVector = {contact.normal.x, contact.normal.y, 0};
    // Moving again from the handler is allowed; it reports its own contacts.
    if (calls == 1) GetObject().GetComponent<CharacterMover>()->Move({0.1f, 0, 0});
  }
};

TEST_F(MoverTest, HandlersMayChangeStateAndMoveAgain) {
  AddFloor();
  AddBox("Wall", {-3, 2, 0}, {1, 4, 40});
  CharacterMover& mover = AddMover("Runner", {-1.8f, kRest, 0});
  auto* bouncer = mover.GetObject().AddComponent<Bouncer>();
  mover.Move(bouncer->moveVector * 0.1f);
  EXPECT_EQ(bouncer->moveVector, Vector3(1, 0, 0));
  EXPECT_NEAR(mover.GetTransform().Position().x, -2.5f + 0.58f + 0.1f, 1e-4f);
  EXPECT_GE(bouncer->calls, 1);
}

TEST_F(MoverTest, PassesThroughTriggersAndIgnoresItsOwnColliders) {
  AddFloor();
  BoxCollider& trigger = AddBox("Volume", {3, 1, 0}, {1, 4, 40});
  trigger.isTrigger = true;
  CharacterMover& mover = AddMover("Runner", {0, kRest, 0});
  auto* own = mover.GetObject().AddComponent<BoxCollider>();
  own->size = Vector3(3, 3, 3);
  SceneObject& child = engine.CreateObject("Hand", &mover.GetTransform());
  child.AddComponent<SphereCollider>()->radius = 1.0f;
  for (int i = 0; i < 20; ++i)
    mover.Move({0.5f, -0.1f, 0});
  EXPECT_NEAR(mover.GetTransform().Position().x, 10.0f, 1e-3f);
  for (const MoverContact& c : Contacts(mover).contacts)
    EXPECT_EQ(c.object->name, "Floor");
}

// The mover is a capsule collider for queries; a changed radius is seen after its next move.
TEST_F(MoverTest, RaysHitTheMoverAndSeeItsNewSize) {
  AddFloor();
  CharacterMover& mover = AddMover("Runner", {0, kRest, 0});
  PhysicsWorld& world = PhysicsWorld::Of(engine);
  const auto hit = world.RayCast({-5, kRest, 0}, {1, 0, 0});
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->collider, &mover);
  EXPECT_NEAR(hit->distance, 4.5f, 1e-4f);
  mover.radius = 0.8f;
  mover.Move({0, -0.1f, 0});
  const auto wider = world.RayCast({-5, kRest + 0.5f, 0}, {1, 0, 0});
  ASSERT_TRUE(wider.has_value());
  EXPECT_EQ(wider->collider, &mover);
  EXPECT_LT(wider->distance, 4.5f);
}

TEST_F(MoverTest, TeleportMovesWithoutCollision) {
  AddFloor();
  AddBox("Wall", {3, 2, 0}, {1, 4, 40});
  CharacterMover& mover = AddMover("Runner", {0, kRest, 0});
  mover.GetTransform().SetPosition({6, kRest, 0});  // through the wall
  mover.Move({1, -0.1f, 0});
  EXPECT_NEAR(mover.GetTransform().Position().x, 7.0f, 1e-4f);
  EXPECT_TRUE(mover.isGrounded);
}

TEST_F(MoverTest, RecoversFromAStartingOverlap) {
  AddFloor();
  CharacterMover& mover = AddMover("Runner", {0, 0.7f, 0});  // 0.3 into the floor
  mover.Move({0, -0.1f, 0});
  EXPECT_GT(mover.GetTransform().Position().y, 1.0f - 1e-4f);
  EXPECT_LT(mover.GetTransform().Position().y, kRest + 1e-4f);
  EXPECT_TRUE(mover.isGrounded);
  ASSERT_EQ(Contacts(mover).contacts.size(), 1u);
  EXPECT_EQ(Contacts(mover).contacts[0].normal, Vector3(0, 1, 0));
}

// ---- Bad input and settings ----

TEST_F(MoverTest, NonFiniteDisplacementIsRefused) {
  AddFloor();
  CharacterMover& mover = AddMover("Runner", {0, kRest, 0});
  mover.Move({0, -0.1f, 0});
  ASSERT_TRUE(mover.isGrounded);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (Vector3 bad : {Vector3(nan, 0, 0), Vector3(0, -inf, 0), Vector3(1, 0, inf)}) {
    errors.clear();
    EXPECT_EQ(mover.Move(bad), CollisionFlags::None);
    EXPECT_EQ(mover.GetTransform().Position(), Vector3(0, kRest, 0));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Runner"), std::string::npos) << errors[0];
  }
  EXPECT_TRUE(mover.GetTransform().Position().IsFinite());
  EXPECT_TRUE(mover.velocity.IsFinite());
}

TEST_F(MoverTest, MovesShorterThanTheMinimumChangeNothing) {
  AddFloor();
  CharacterMover& mover = AddMover("Runner", {0, kRest, 0});
  mover.Move({0, -0.1f, 0});
  ASSERT_TRUE(mover.isGrounded);
  const Vector3 before = mover.GetTransform().Position();
  Contacts(mover).contacts.clear();
  EXPECT_EQ(mover.Move({0.0005f, 0, 0}), CollisionFlags::Below);
  EXPECT_EQ(mover.Move({}), CollisionFlags::Below);
  EXPECT_EQ(mover.GetTransform().Position(), before);
  EXPECT_TRUE(mover.isGrounded);
  EXPECT_TRUE(Contacts(mover).contacts.empty());
}

TEST_F(MoverTest, NonPositiveSizesAreClampedWhenTheSceneLoads) {
  AddFloor();
  SceneObject& object = engine.CreateObject("Runner");
  object.GetTransform().SetPosition({0, 3, 0});
  engine.BeginBuildBatch();
  auto* mover = object.AddComponent<CharacterMover>();
  mover->height = -2;
  mover->radius = 0;
  engine.EndBuildBatch();
  EXPECT_GT(mover->height, 0.0f);
  EXPECT_GT(mover->radius, 0.0f);
  EXPECT_EQ(errors.size(), 2u);
  for (int i = 0; i < 10; ++i)
    mover->Move({0.1f, -1, 0});
  EXPECT_TRUE(mover->GetTransform().Position().IsFinite());
  EXPECT_TRUE(mover->isGrounded);
}

TEST_F(MoverTest, RegisteredWithItsFields) {
  const TypeInfo* kind = Registry::Global().FindKind("CharacterMover");
  ASSERT_NE(kind, nullptr);
  for (const char* field : {"height", "radius", "center", "skinWidth", "stepOffset", "slopeLimit",
                            "minMoveDistance", "isGrounded", "collisionFlags", "velocity"}) {
    EXPECT_NE(kind->FindField(field), nullptr) << field;
  }
  // Scene files set the fields through the registry.
  SceneObject& object = engine.CreateObject("Runner");
  auto* mover = object.AddComponent<CharacterMover>();
  struct NoRefs : ReferenceResolver {
    SceneObject* ObjectById(std::int64_t) override { return nullptr; }
    Component* ComponentById(std::int64_t) override { return nullptr; }
  } refs;
  std::string error;
  ASSERT_TRUE(kind->FindField("stepOffset")->read(*mover, 0.5, refs, error)) << error;
  EXPECT_FLOAT_EQ(mover->stepOffset, 0.5f);
  mover->collisionFlags = CollisionFlags::Sides | CollisionFlags::Below;
  EXPECT_EQ(kind->FindField("collisionFlags")->write(*mover), "Sides|Below");
}

}  // namespace
}  // namespace lapdash::testing
