// Transforms through parents, finding objects and components, and the change counter.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine_fixture.h"

namespace lapdash::testing {
namespace {

void ExpectNear(Vector3 actual, Vector3 expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

TEST_F(EngineTest, WorldValuesComposeThroughParents) {
  SceneObject& parent = engine.CreateObject("parent");
  parent.GetTransform().SetPosition({10, 0, 0});
  parent.GetTransform().SetEulerAngles({0, 90, 0});
  parent.GetTransform().SetLocalScale({2, 2, 2});
  SceneObject& child = engine.CreateObject("child", &parent.GetTransform());
  child.GetTransform().SetLocalPosition({0, 0, 1});  // one unit ahead of the parent

  // Yaw 90 faces +x, and the parent's scale doubles the offset.
  ExpectNear(child.GetTransform().Position(), {12, 0, 0}, "position");
  ExpectNear(child.GetTransform().Forward(), {1, 0, 0}, "forward");
  ExpectNear(child.GetTransform().LossyScale(), {2, 2, 2}, "scale");
  ExpectNear(child.GetTransform().EulerAngles(), {0, 90, 0}, "euler");

  child.GetTransform().SetPosition({10, 4, 0});
  ExpectNear(child.GetTransform().LocalPosition(), {0, 2, 0}, "local from world");

  // Re-parenting to the root keeps the world position by default.
  child.GetTransform().SetParent(nullptr);
  ExpectNear(child.GetTransform().Position(), {10, 4, 0}, "kept world position");
  ExpectNear(child.GetTransform().LocalScale(), {2, 2, 2}, "kept world scale");
}

// The directions a transform keeps between calls are, bit for bit, those of its world rotation
// now: after its own turns, its parent's (which mark nothing on the kept axes), quiet pose
// writes, and rotations whose components differ only in the sign of a zero.
TEST_F(EngineTest, KeptDirectionsFollowEveryRotation) {
  SceneObject& parent = engine.CreateObject("parent");
  SceneObject& child = engine.CreateObject("child", &parent.GetTransform());
  auto bits = [](Vector3 v) {
    std::uint32_t out[3];
    std::memcpy(out, &v, sizeof out);
    return std::vector<std::uint32_t>(out, out + 3);
  };
  auto expectFresh = [&](const Transform& t, const char* what) {
    const Quaternion q = t.Rotation();
    EXPECT_EQ(bits(t.Forward()), bits(q * Vector3::Forward())) << what;
    EXPECT_EQ(bits(t.Up()), bits(q * Vector3::Up())) << what;
    EXPECT_EQ(bits(t.Right()), bits(q * Vector3::Right())) << what;
    EXPECT_EQ(bits(t.TransformDirection({0.3f, -2, 5})), bits(q * Vector3(0.3f, -2, 5))) << what;
    Vector3 r, u, f, qr, qu, qf;
    t.WorldAxes(r, u, f);
    q.Axes(qr, qu, qf);
    EXPECT_EQ(bits(r), bits(qr)) << what;
    EXPECT_EQ(bits(u), bits(qu)) << what;
    EXPECT_EQ(bits(f), bits(qf)) << what;
  };
  Transform& t = child.GetTransform();
  expectFresh(t, "identity");
  const struct {
    const char* what;
    Quaternion own;
    Quaternion parents;
  } cases[] = {
      {"own yaw 90", Quaternion::Euler(0, 90, 0), Quaternion::Identity()},
      {"parent's yaw 270", Quaternion::Euler(0, 90, 0), Quaternion::Euler(0, 270, 0)},
      {"a general turn", Quaternion::Euler(10, 20, 30), Quaternion::Euler(0, 270, 0)},
  };
  for (const auto& c : cases) {
    t.SetLocalRotation(c.own);
    parent.GetTransform().SetLocalRotation(c.parents);
    expectFresh(t, c.what);
  }
  // Equal by value, but the second forward has a negative zero where the first has 0 (on a
  // root: a parent's product would turn the zero's sign).
  Transform& root = parent.GetTransform();
  root.SetLocalRotation(Quaternion(0, 0.25881905f, 0, 0.96592583f));
  expectFresh(root, "yaw 30");
  root.SetLocalRotation(Quaternion(0, 0.25881905f, -0.0f, 0.96592583f));
  expectFresh(root, "yaw 30 with a negative zero");
  // A quiet write tells nobody, and the next reading still sees it.
  t.SetLocalPoseQuietly(t.LocalPosition(), Quaternion::Euler(0, 45, 0));
  expectFresh(t, "quiet pose write");
  parent.GetTransform().SetLocalPoseQuietly({}, Quaternion::Euler(90, 0, 0));
  expectFresh(t, "quiet write on the parent");
}

TEST_F(EngineTest, NegativeYawReadsBackIn0To360) {
  SceneObject& object = engine.CreateObject("o");
  object.GetTransform().SetEulerAngles({0, -90, 0});
  EXPECT_NEAR(object.GetTransform().EulerAngles().y, 270.0f, 1e-3f);
}

TEST_F(EngineTest, ChildByNameAndPath) {
  SceneObject& rope = engine.CreateObject("RopeParent");
  SceneObject& right = engine.CreateObject("Right", &rope.GetTransform());
  engine.CreateObject("Left", &rope.GetTransform());
  SceneObject& knot = engine.CreateObject("Knot", &right.GetTransform());
  EXPECT_EQ(rope.GetTransform().Find("Right"), &right.GetTransform());
  EXPECT_EQ(rope.GetTransform().Find("Right/Knot"), &knot.GetTransform());
  EXPECT_EQ(rope.GetTransform().Find("Knot"), nullptr) << "direct children only";
  EXPECT_EQ(rope.GetTransform().Find("Middle"), nullptr);
}

TEST_F(EngineTest, ChangeCounterGrowsWhenAnAncestorMoves) {
  SceneObject& parent = engine.CreateObject("p");
  SceneObject& child = engine.CreateObject("c", &parent.GetTransform());
  const auto before = child.GetTransform().ChangeCount();
  parent.GetTransform().SetPosition({1, 2, 3});
  EXPECT_GT(child.GetTransform().ChangeCount(), before);
}

TEST_F(EngineTest, FindingSeesActiveObjectsInCreationOrder) {
  Recorder& a = AddRecorder("runner");
  Recorder& b = AddRecorder("runner");
  Recorder& c = AddRecorder("other");
  a.GetObject().tag = "AIEnemy";
  c.GetObject().tag = "AIEnemy";
  b.GetObject().tag = "Player";

  EXPECT_EQ(engine.FindObject("runner"), &a.GetObject());
  EXPECT_EQ(engine.FindObjectsWithTag("AIEnemy"),
            (std::vector<SceneObject*>{&a.GetObject(), &c.GetObject()}));
  EXPECT_EQ(engine.FindComponents<Recorder>(), (std::vector<Recorder*>{&a, &b, &c}));

  a.GetObject().SetActive(false);
  EXPECT_EQ(engine.FindObject("runner"), &b.GetObject());
  EXPECT_EQ(engine.FindObjectsWithTag("AIEnemy"), (std::vector<SceneObject*>{&c.GetObject()}));
  EXPECT_EQ(engine.FindComponent<Recorder>(), &b);
  EXPECT_TRUE(engine.FindObjectsWithTag("Jump").empty());
}

TEST_F(EngineTest, OperationsAreCallableByNameAndKindsFoundByTypeName) {
  Recorder& r = AddRecorder("a");
  ASSERT_NE(r.Type(), nullptr);
  EXPECT_EQ(r.Type()->name, "Recorder");
  EXPECT_EQ(r.GetObject().GetComponent("Recorder"), &r);
  CallLog().clear();
  EXPECT_TRUE(r.CallOperation("Ping"));
  EXPECT_EQ(CallLog(), (std::vector<std::string>{"a:Ping"}));
  EXPECT_FALSE(r.CallOperation("Missing"));

  // A kind created from its registered name runs the same lifecycle.
  const TypeInfo* kind = Registry::Global().FindKind("Recorder");
  ASSERT_NE(kind, nullptr);
  Component* made = engine.CreateObject("b").AddComponent(*kind);
  ASSERT_NE(dynamic_cast<Recorder*>(made), nullptr);
  EXPECT_EQ(made->Type(), kind);
}

TEST_F(EngineTest, SceneLoadKeepsMarkedObjectsAndBuildsTheNewScene) {
  SceneList list;
  list.scenes = {{"Menu", "menu"}, {"N1", "level1"}};
  engine.SetSceneList(list);
  std::vector<std::string> loaded;
  engine.SetSceneFileLoader([&](Engine& e, const std::string& file) {
    loaded.push_back(file);
    e.BeginBuildBatch();
    auto* r = e.CreateObject(file).AddComponent<Recorder>();
    r->label = file;  // set before Awake: the batch holds creation calls back
    e.EndBuildBatch();
    return true;
  });
  ASSERT_TRUE(engine.LoadSceneNow(0));
  Recorder& kept = AddRecorder("ads");
  engine.KeepOnLoad(kept.GetObject());
  Step(1);
  CallLog().clear();

  engine.LoadScene("N1");
  EXPECT_EQ(engine.ActiveSceneIndex(), 0) << "a load is a request for the next frame";
  Step(1);
  EXPECT_EQ(engine.ActiveSceneIndex(), 1);
  EXPECT_EQ(loaded, (std::vector<std::string>{"menu", "level1"}));
  EXPECT_EQ(engine.FindObject("menu"), nullptr);
  EXPECT_EQ(engine.FindObject("ads"), &kept.GetObject());
  EXPECT_EQ(CallLog(), (std::vector<std::string>{"menu:OnDisable", "menu:OnDestroy", "level1:Awake",
                                                 "level1:OnEnable", "ads:FixedUpdate",
                                                 "level1:Start", "ads:Update", "level1:Update",
                                                 "ads:LateUpdate", "level1:LateUpdate"}));
  engine.LoadScene(7);
  engine.LoadScene("N9");
  Step(1);
  EXPECT_EQ(engine.ActiveSceneIndex(), 1) << "bad requests change nothing";
}

TEST_F(EngineTest, WhatIsAttachedToADyingObjectDiesWithIt) {
  Recorder& parent = AddRecorder("parent");
  engine.Destroy(parent.GetObject());
  // Both come after the mark: a late child object and a late component.
  SceneObject& child = engine.CreateObject("child", &parent.GetTransform());
  child.AddComponent<Recorder>()->label = "child";
  parent.GetObject().AddComponent<Recorder>()->label = "late";
  Step(1);
  EXPECT_TRUE(engine.Objects().empty());
  EXPECT_TRUE(engine.FindComponents<Recorder>().empty());
  Step(1);  // nothing dangling is called (the sanitizer build would catch it)
}

}  // namespace
}  // namespace lapdash::testing
