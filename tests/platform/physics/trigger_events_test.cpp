// Trigger enter/exit events through the real frame loop: sequences, teleports, order,
// deactivation, disabling, destruction and handlers that change the scene.
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/physics/character_mover.h"
#include "platform/physics/overlap.h"
#include "platform/physics/physics_fixture.h"

namespace lapdash::testing {
namespace {

// A capsule collider that counts as a character mover, so that these tests exercise the
// world's trigger rules without depending on how the mover moves. Placed by teleports.
class StandInMover : public CapsuleCollider {
 public:
  bool IsMover() const override { return true; }
};

// Every trigger event of every TriggerLog, as "receiver:Enter:other".
std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

// Writes the trigger events its object receives into Events(); runs an optional action after.
class TriggerLog : public Component {
 public:
  std::function<void(Collider&, bool)> action;
  void OnTriggerEnter(Collider& other) override { Note("Enter", other, true); }
  void OnTriggerExit(Collider& other) override { Note("Exit", other, false); }

 private:
  void Note(const char* what, Collider& other, bool enter) {
    Events().push_back(GetObject().name + ":" + what + ":" + other.GetObject().name);
    if (action) action(other, enter);
  }
};

class TriggerEventsTest : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    Events().clear();
  }

  // A runner: a stand-in mover of radius 0.5 and height 2 at position, with a TriggerLog.
  StandInMover& AddRunner(const std::string& name, Vector3 position) {
    SceneObject& object = engine.CreateObject(name);
    object.GetTransform().SetPosition(position);
    auto* mover = object.AddComponent<StandInMover>();
    mover->radius = 0.5f;
    mover->height = 2.0f;
    object.AddComponent<TriggerLog>();
    return *mover;
  }

  // A trigger box of size at position, with a TriggerLog.
  BoxCollider& AddVolume(const std::string& name, Vector3 position, Vector3 size = {2, 2, 2}) {
    BoxCollider& box = AddBox(name, position, {}, size);
    box.isTrigger = true;
    box.GetObject().AddComponent<TriggerLog>();
    return box;
  }

  // Runs frames until at least one physics step has run (1/60 s frames, 0.02 s steps).
  void StepPhysics() {
    double before = engine.GetTime().fixedTime;
    while (engine.GetTime().fixedTime == before)
      engine.Frame();
  }

  // The events since the last call.
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(Events());
    return taken;
  }

  using Lines = std::vector<std::string>;
};

TEST_F(TriggerEventsTest, EnterAndExitAsARunnerPassesThrough) {
  StandInMover& runner = AddRunner("runner", {-5, 0, 0});
  AddVolume("pool", {0, 0, 0});  // x from -1 to 1; the runner's reach is 0.5
  Lines seen;
  for (float x = -5.0f; x <= 5.0f; x += 0.25f) {
    runner.GetTransform().SetPosition({x, 0, 0});
    StepPhysics();
    for (const std::string& e : Take())
      seen.push_back(std::to_string(x).substr(0, 5) + " " + e);
  }
  // Overlap starts when the capsule touches x = -1 (centre -1.5) and ends past x = 1.5.
  EXPECT_EQ(seen, (Lines{"-1.50 pool:Enter:runner", "-1.50 runner:Enter:pool",
                         "1.750 pool:Exit:runner", "1.750 runner:Exit:pool"}));
}

TEST_F(TriggerEventsTest, TeleportsAreSeenAtTheNextStep) {
  StandInMover& runner = AddRunner("runner", {-10, 0, 0});
  AddVolume("bar", {0, 0, 0});
  StepPhysics();
  runner.GetTransform().SetPosition({0, 0, 0});  // into the volume, between steps
  EXPECT_TRUE(Take().empty()) << "nothing happens before a step";
  StepPhysics();
  EXPECT_EQ(Take(), (Lines{"bar:Enter:runner", "runner:Enter:bar"}));
  // Out and back in between two steps: the steps only ever saw it inside.
  runner.GetTransform().SetPosition({10, 0, 0});
  runner.GetTransform().SetPosition({0.2f, 0, 0});
  StepPhysics();
  EXPECT_TRUE(Take().empty());
  runner.GetTransform().SetPosition({10, 0, 0});
  StepPhysics();
  EXPECT_EQ(Take(), (Lines{"bar:Exit:runner", "runner:Exit:bar"}));
  // Moving the volume onto the runner counts the same as moving the runner.
  engine.FindObject("bar")->GetTransform().SetPosition({10, 0, 0});
  StepPhysics();
  EXPECT_EQ(Take(), (Lines{"bar:Enter:runner", "runner:Enter:bar"}));
  // So does growing the volume's box around a runner.
  auto& small = AddVolume("small", {20, 0, 0}, {0.1f, 0.1f, 0.1f});
  runner.GetTransform().SetPosition({22, 0, 0});
  StepPhysics();
  Take();
  small.size = Vector3(6, 1, 1);
  StepPhysics();
  EXPECT_EQ(Take(), (Lines{"small:Enter:runner", "runner:Enter:small"}));
}

// Pairs are ordered by (mover-side collider id, volume id); exits before enters; in a pair the
// volume's object hears first.
TEST_F(TriggerEventsTest, EventsComeInAStableOrder) {
  StandInMover& a = AddRunner("a", {-20, 0, 0});
  StandInMover& b = AddRunner("b", {-20, 5, 0});
  AddVolume("v1", {0, 0, 0});
  AddVolume("v2", {0, 6, 0});
  AddVolume("v3", {0, 9, 0});
  AddVolume("far", {0, 20, 0});
  StepPhysics();
  // In one step: b (y 6.5 to 8.5) enters v2 and v3, a enters v1.
  b.GetTransform().SetPosition({0, 7.5f, 0});
  a.GetTransform().SetPosition({0, 0, 0});
  StepPhysics();
  EXPECT_EQ(Take(), (Lines{"v1:Enter:a", "a:Enter:v1", "v2:Enter:b", "b:Enter:v2", "v3:Enter:b",
                           "b:Enter:v3"}));
  // In one step: a leaves v1 for far, b leaves v3; exits first.
  a.GetTransform().SetPosition({0, 20, 0});
  b.GetTransform().SetPosition({0, 5, 0});
  StepPhysics();
  EXPECT_EQ(Take(), (Lines{"v1:Exit:a", "a:Exit:v1", "v3:Exit:b", "b:Exit:v3", "far:Enter:a",
                           "a:Enter:far"}));
}

// Colliders on a mover's object take part; colliders on objects without a mover do not; a
// trigger on one mover's object meeting another mover is one pair, not two.
TEST_F(TriggerEventsTest, WhoTakesPart) {
  StandInMover& runner = AddRunner("runner", {-20, 0, 0});
  auto* sensor = runner.GetObject().AddComponent<SphereCollider>();
  sensor->radius = 3;
  sensor->isTrigger = true;
  AddVolume("volume", {0, 0, 0});
  BoxCollider& crate = AddBox("crate", {0, 0, 0}, {}, {1, 1, 1});  // solid, no mover
  crate.GetObject().AddComponent<TriggerLog>();
  StepPhysics();
  EXPECT_TRUE(Take().empty());
  // The runner's sphere reaches the volume before its capsule does.
  runner.GetTransform().SetPosition({-3.5f, 0, 0});
  StepPhysics();
  EXPECT_EQ(Take(), (Lines{"volume:Enter:runner", "runner:Enter:volume"}));
  // The runner's sensor sphere is a trigger volume itself: the crate has no mover, so nothing.
  runner.GetTransform().SetPosition({0, 0, 0});
  StepPhysics();
  EXPECT_EQ(Take(), (Lines{"volume:Enter:runner", "runner:Enter:volume"}));  // the capsule now

  StandInMover& other = AddRunner("other", {0, 0, 0});  // inside the sensor and the volume
  StepPhysics();
  // other's capsule enters the runner's sensor and the volume: once each, the sensor first (it
  // was created first).
  EXPECT_EQ(Take(), (Lines{"runner:Enter:other", "other:Enter:runner", "volume:Enter:other",
                           "other:Enter:volume"}));
  (void)other;
}

// Two movers' trigger spheres meet: each is the other's volume, but it is one pair, heard once
// by each side (the higher id's object first, as the volume of the lower).
TEST_F(TriggerEventsTest, TwoMoversSensorsMeetOnce) {
  StandInMover& a = AddRunner("a", {0, 0, 0});
  StandInMover& b = AddRunner("b", {20, 0, 0});
  for (StandInMover* runner : {&a, &b}) {
    auto* sensor = runner->GetObject().AddComponent<SphereCollider>();
    sensor->radius = 3;
    sensor->isTrigger = true;
  }
  StepPhysics();
  b.GetTransform().SetPosition({5, 0, 0});  // sensors overlap, neither reaches a capsule
  StepPhysics();
  EXPECT_EQ(Take(), (Lines{"b:Enter:a", "a:Enter:b"}));
  b.GetTransform().SetPosition({20, 0, 0});
  StepPhysics();
  EXPECT_EQ(Take(), (Lines{"b:Exit:a", "a:Exit:b"}));
}

TEST_F(TriggerEventsTest, DeactivationDisablingAndDestruction) {
  StandInMover& runner = AddRunner("runner", {0, 0, 0});
  BoxCollider& volume = AddVolume("hold", {0, 0, 0});
  StepPhysics();
  EXPECT_EQ(Take(), (Lines{"hold:Enter:runner", "runner:Enter:hold"}));

  // The runner's object is deactivated inside: the volume hears an exit, the runner nothing.
  runner.GetObject().SetActive(false);
  StepPhysics();
  EXPECT_EQ(Take(), (Lines{"hold:Exit:runner"}));
  runner.GetObject().SetActive(true);
  StepPhysics();
  EXPECT_EQ(Take(), (Lines{"hold:Enter:runner", "runner:Enter:hold"}));

  // The volume's collider is disabled: both objects are active and both hear the exit.
  volume.SetEnabled(false);
  StepPhysics();
  EXPECT_EQ(Take(), (Lines{"hold:Exit:runner", "runner:Exit:hold"}));
  volume.SetEnabled(true);
  StepPhysics();
  EXPECT_EQ(Take(), (Lines{"hold:Enter:runner", "runner:Enter:hold"}));

  // The volume's object is deactivated: only the runner hears.
  volume.GetObject().SetActive(false);
  StepPhysics();
  EXPECT_EQ(Take(), (Lines{"runner:Exit:hold"}));
  volume.GetObject().SetActive(true);
  StepPhysics();
  Take();

  // Disabled and re-enabled between two steps: no events at all.
  runner.SetEnabled(false);
  runner.SetEnabled(true);
  StepPhysics();
  EXPECT_TRUE(Take().empty());

  // A disabled component still hears (only per-frame calls stop); a destroyed collider ends its
  // pairs without events.
  runner.GetObject().GetComponent<TriggerLog>()->SetEnabled(false);
  engine.Destroy(volume.GetObject());
  StepPhysics();
  EXPECT_TRUE(Take().empty());
  AddVolume("pool", {0, 0, 0});
  StepPhysics();
  EXPECT_EQ(Take(), (Lines{"pool:Enter:runner", "runner:Enter:pool"}));
}

// Handlers that deactivate, destroy, move and disable things during delivery: the events of the
// step are still delivered as collected, and the next step sees the changes.
TEST_F(TriggerEventsTest, HandlersMayChangeTheScene) {
  StandInMover& runner = AddRunner("runner", {-10, 0, 0});
  BoxCollider& killer = AddVolume("killer", {0, 0, 0});
  BoxCollider& mover = AddVolume("mover", {0, 0, 0});
  BoxCollider& doomed = AddVolume("doomed", {0, 0, 0});
  killer.GetObject().GetComponent<TriggerLog>()->action = [&](Collider& other, bool enter) {
    if (enter) other.GetObject().SetActive(false);
  };
  mover.GetObject().GetComponent<TriggerLog>()->action = [&](Collider&, bool enter) {
    if (enter) mover.GetTransform().SetPosition({50, 0, 0});
  };
  doomed.GetObject().GetComponent<TriggerLog>()->action = [&](Collider&, bool enter) {
    if (enter) engine.Destroy(doomed.GetObject());
  };
  runner.GetTransform().SetPosition({0, 0, 0});
  StepPhysics();
  // The runner's object went inactive during the first event: it hears nothing more, the
  // volumes still hear their enters.
  EXPECT_EQ(Take(), (Lines{"killer:Enter:runner", "mover:Enter:runner", "doomed:Enter:runner"}));
  // Active again before the next step and still inside the killer: that pair simply goes on (as
  // for any collider disabled and enabled between two steps). The moved volume is far away now
  // and the destroyed one is gone without an event.
  runner.GetObject().SetActive(true);
  StepPhysics();
  EXPECT_EQ(Take(), (Lines{"mover:Exit:runner", "runner:Exit:mover"}));
  EXPECT_TRUE(runner.GetObject().ActiveInHierarchy());
}

// The real character mover walks through a volume by Move: it is not blocked by it, and both
// objects hear the enter and, once it is through, the exit.
TEST_F(TriggerEventsTest, CharacterMoverWalksThroughAVolume) {
  SceneObject& runner = engine.CreateObject("runner");
  runner.GetTransform().SetPosition({-5, 1.1f, 0});
  auto* mover = runner.AddComponent<CharacterMover>();
  runner.AddComponent<TriggerLog>();
  AddBox("floor", {0, -0.5f, 0}, {}, {40, 1, 4});
  AddVolume("pool", {0, 1, 0}, {2, 2, 2});
  Lines seen;
  for (int frame = 0; frame < 60; ++frame) {
    mover->Move({0.2f, -0.05f, 0});
    StepPhysics();
    for (const std::string& e : Take())
      seen.push_back(e);
  }
  EXPECT_GT(runner.GetTransform().Position().x, 5.0f) << "the volume does not block the mover";
  EXPECT_EQ(seen, (Lines{"pool:Enter:runner", "runner:Enter:pool", "pool:Exit:runner",
                         "runner:Exit:pool"}));
}

// Runners walking among volumes, some of which slide about, grow or switch off and on: after
// every step, the pairs announced by the runners' events equal a test of every runner against
// every volume.
TEST_F(TriggerEventsTest, RandomWalkAgreesWithBruteForce) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-30, 30);
  std::uniform_real_distribution<float> step(-0.4f, 0.4f);
  std::vector<StandInMover*> runners;
  std::vector<BoxCollider*> volumes;
  for (int i = 0; i < 8; ++i)
    runners.push_back(&AddRunner("r", {pos(rng), pos(rng), 0}));
  for (int i = 0; i < 200; ++i) {
    volumes.push_back(&AddVolume("v", {pos(rng), pos(rng), 0}, {2, 3, 2}));
    if (i % 3 == 0) volumes.back()->GetTransform().SetEulerAngles({0, 0, 30});
  }
  std::set<std::pair<const Collider*, const Collider*>> announced;
  for (StandInMover* runner : runners) {
    runner->GetObject().GetComponent<TriggerLog>()->action = [&announced, runner](Collider& other,
                                                                                  bool enter) {
      if (enter) {
        EXPECT_TRUE(announced.insert({runner, &other}).second);
      } else {
        EXPECT_EQ(announced.erase({runner, &other}), 1u);
      }
    };
  }
  for (int s = 0; s < 300; ++s) {
    for (StandInMover* runner : runners) {
      Transform& t = runner->GetTransform();
      t.SetPosition(t.Position() + Vector3(step(rng), step(rng), 0));
    }
    for (std::size_t i = 0; i < volumes.size(); i += 9) {
      Transform& t = volumes[i]->GetTransform();
      t.SetPosition(t.Position() + Vector3(step(rng), 0, 0));
    }
    if (s % 10 == 0) volumes[static_cast<std::size_t>(s) % volumes.size()]->size = Vector3(6, 6, 2);
    if (s % 7 == 0) {
      BoxCollider* v = volumes[static_cast<std::size_t>(s * 13) % volumes.size()];
      v->SetEnabled(!v->IsEnabled());
    }
    StepPhysics();
    Events().clear();
    std::set<std::pair<const Collider*, const Collider*>> expected;
    for (StandInMover* runner : runners) {
      WorldShape rs = runner->GetWorldShape();
      for (BoxCollider* v : volumes) {
        if (!v->IsEnabled()) continue;
        WorldShape vs = v->GetWorldShape();
        if (ShapesOverlap(rs, BoxFrame{}, vs, MakeBoxFrame(vs.box))) expected.insert({runner, v});
      }
    }
    ASSERT_EQ(announced, expected) << "step " << s;
  }
}

}  // namespace
}  // namespace lapdash::testing
