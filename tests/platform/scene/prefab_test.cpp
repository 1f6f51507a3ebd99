// Prefab instances: new objects per instance, the instance's values and overrides on the root,
// references kept inside each instance.
#include "platform/scene/prefab.h"

#include "platform/log/log.h"
#include "scene_fixture.h"

namespace lapdash::testing {
namespace {

// A root whose Probe points at its child, and a child with a Marker.
constexpr const char* kRunnerPrefab = R"({"objects": [
  {"id": 1, "name": "Runner", "tag": "Runner", "position": [0, 1, 0],
   "components": [{"type": "Probe", "fields": {"label": "runner", "speed": 1, "target": 2,
                                               "mood": "Calm"}}]},
  {"id": 2, "name": "Feet", "parent": 1, "position": [0, -1, 0],
   "components": [{"type": "Marker", "fields": {"value": 7}}]}
]})";

// Puts the runner prefab on disk before each test, so scenes and game code can name it as
// "prefabs/runner", the path without its ending.
class PrefabTest : public SceneTest {
 protected:
  // The base SetUp registers Probe and Marker, empties the shared call log and points the load
  // options at this test's folder; without it the kinds in the prefab would be unknown.
  void SetUp() override {
    SceneTest::SetUp();
    Write("prefabs/runner.json", kRunnerPrefab);
  }

  // Instances of one prefab can share a name, so this returns each match in the engine's object
  // order; the tests rely on that order when they index the result. The engine keeps ownership of
  // the objects.
  std::vector<SceneObject*> Named(const std::string& name) {
    std::vector<SceneObject*> found;
    for (const auto& object : engine.Objects()) {
      if (object->name == name) found.push_back(object.get());
    }
    return found;
  }
};

TEST_F(PrefabTest, InstancesGetTheirOwnObjectsValuesAndOverrides) {
  // Partner 6 points forward to an instance listed later, and the prefab's own ids 1 and 2 mean
  // something else than the scene's ids.
  Load(Write("scene.json", R"({"objects": [
    {"id": 1, "name": "Track"},
    {"id": 5, "prefab": "prefabs/runner", "name": "Player", "parent": 1, "position": [3, 0, 0],
     "tag": "Player", "overrides": {"Probe": {"speed": 9, "label": "player", "partner": 6}}},
    {"id": 6, "prefab": "prefabs/runner"},
    {"id": 7, "name": "Camera",
     "components": [{"type": "Probe", "fields": {"label": "camera", "target": 5}}]}
  ]})"));
  // 1 + 2 * 2 + 1 = 6.
  ASSERT_EQ(engine.Objects().size(), 6u) << "Track, two runners of two objects each, Camera";

  SceneObject& player = Object("Player");
  EXPECT_EQ(player.GetTransform().Parent(), &Object("Track").GetTransform());
  EXPECT_EQ(player.GetTransform().LocalPosition(), Vector3(3, 0, 0)) << "instance value wins";
  EXPECT_EQ(player.tag, "Player");
  const auto* probe = player.GetComponent<Probe>();
  EXPECT_EQ(probe->speed, 9.0f) << "override";
  EXPECT_EQ(probe->mood, Mood::Calm) << "prefab value where no override is given";

  // The first instance was renamed to Player, so only instance 6 still carries the prefab's root
  // name.
  SceneObject& plain = *Named("Runner").at(0);
  EXPECT_EQ(plain.tag, "Runner");
  EXPECT_EQ(plain.GetTransform().LocalPosition(), Vector3(0, 1, 0)) << "the prefab root's value";
  EXPECT_EQ(plain.GetComponent<Probe>()->speed, 1.0f) << "overrides touch one instance only";

  // References inside a prefab stay inside its instance; scene ids name instance roots.
  const auto feet = Named("Feet");
  // An ASSERT, since the lines below index both entries.
  ASSERT_EQ(feet.size(), 2u);
  // The prefab says target 2, an id this scene does not even use, so only the prefab's own ids can
  // lead to Feet.
  EXPECT_EQ(probe->target, feet[0]);
  EXPECT_EQ(feet[0]->GetTransform().Parent(), &player.GetTransform());
  EXPECT_EQ(plain.GetComponent<Probe>()->target, feet[1]);
  // The override gave an object id for a component field, which resolves to the Probe on that
  // instance's root.
  EXPECT_EQ(probe->partner, plain.GetComponent<Probe>());
  EXPECT_EQ(Object("Camera").GetComponent<Probe>()->target, &player);

  // Creation calls in file order, each instance's objects at the instance's place.
  EXPECT_EQ(SceneCalls(), (std::vector<std::string>{"player:Awake:Feet", "player:OnEnable",
                                                    "runner:Awake:Feet", "runner:OnEnable",
                                                    "camera:Awake:Player", "camera:OnEnable"}));
}

// A scene reaches an object inside an instance by [instance id, "path"]; component fields take
// that object's first component of their kind.
TEST_F(PrefabTest, PathReferencesReachInsideAnInstance) {
  // Two levels of instances: the path "Inner/Feet" starts below the Pair root and crosses into the
  // runner nested in it.
  Write("prefabs/pair.json", R"({"objects": [
    {"id": 1, "name": "Pair"},
    {"id": 2, "prefab": "prefabs/runner", "name": "Inner", "parent": 1}
  ]})");
  Load(Write("scene.json", R"({"objects": [
    {"id": 5, "prefab": "prefabs/pair"},
    {"id": 7, "name": "Camera",
     "components": [{"type": "Probe", "fields": {"target": [5, "Inner/Feet"],
                                                 "anchor": [5, "Inner"],
                                                 "partner": [5, "Inner"]}}]}
  ]})"));
  const auto* probe = Object("Camera").GetComponent<Probe>();
  EXPECT_EQ(probe->target, &Object("Feet"));
  EXPECT_EQ(probe->anchor, &Object("Inner").GetTransform());
  EXPECT_EQ(probe->partner, Object("Inner").GetComponent<Probe>());
}

// The override's target 1 is an id of team.json, so it must lead to the root of the same team,
// although the scene has renamed those roots Red and Blue and uses id 1 itself.
TEST_F(PrefabTest, PrefabsNest) {
  Write("prefabs/team.json", R"({"objects": [
    {"id": 1, "name": "Team"},
    {"id": 2, "prefab": "prefabs/runner", "name": "Lead", "parent": 1,
     "overrides": {"Probe": {"target": 1}}}
  ]})");
  Load(Write("scene.json", R"({"objects": [
    {"id": 1, "prefab": "prefabs/team", "name": "Red"},
    {"id": 2, "prefab": "prefabs/team", "name": "Blue", "active": false}
  ]})"));
  // Each team makes three objects, Team, Lead and Feet, and there are two teams.
  ASSERT_EQ(engine.Objects().size(), 6u);
  const auto leads = Named("Lead");
  ASSERT_EQ(leads.size(), 2u);
  EXPECT_EQ(leads[0]->GetComponent<Probe>()->target, &Object("Red"));
  EXPECT_EQ(leads[1]->GetComponent<Probe>()->target, &Object("Blue"));
  // Only Blue is marked inactive; Lead gets it through its parent.
  EXPECT_FALSE(leads[1]->ActiveInHierarchy());
}

TEST_F(PrefabTest, InstantiatedByGameCodeUnderAParent) {
  // No scene file is loaded here, so the assets folder from the load options plays no part and the
  // library is given it directly, before the first instance.
  engine.GetOrAddSystem<PrefabLibrary>().SetAssetsDir(Dir());
  SceneObject& track = engine.CreateObject("Track");
  SceneObject* first = InstantiatePrefab(engine, "prefabs/runner", &track.GetTransform());
  SceneObject* second = InstantiatePrefab(engine, "prefabs/runner");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->GetTransform().Parent(), &track.GetTransform());
  EXPECT_EQ(first->GetTransform().LocalPosition(), Vector3(0, 1, 0));
  EXPECT_EQ(second->GetTransform().Parent(), nullptr);
  // Checks that the first instance's target is its own Feet and not the second's, as the parent
  // differs between them.
  EXPECT_EQ(first->GetComponent<Probe>()->target->GetTransform().Parent(), &first->GetTransform());
  EXPECT_EQ(SceneCalls(), (std::vector<std::string>{"runner:Awake:Feet", "runner:OnEnable",
                                                    "runner:Awake:Feet", "runner:OnEnable"}))
      << "creation calls have run when InstantiatePrefab returns";

  std::vector<std::string> errors;
  // The sink writes into a local vector, so it is removed again before that vector goes out of
  // scope.
  const int sink = AddLogSink([&](LogLevel level, std::string_view text) {
    if (level == LogLevel::Error) errors.emplace_back(text);
  });
  // Counted before the failing call, to show that it leaves no object behind.
  const std::size_t before = engine.Objects().size();
  EXPECT_EQ(InstantiatePrefab(engine, "prefabs/none"), nullptr);
  RemoveLogSink(sink);
  EXPECT_EQ(errors, (std::vector<std::string>{"Prefab \"prefabs/none\": " + Dir() +
                                              "/prefabs/none.json: cannot read the file (no "
                                              "such file)"}));
  EXPECT_EQ(engine.Objects().size(), before);
}

}  // namespace
}  // namespace lapdash::testing
