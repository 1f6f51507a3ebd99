// Good scene files: objects, transforms, parents, field values, references and creation calls.
#include "platform/scene/scene_list_file.h"
#include "platform/scene/scene_loader.h"
#include "scene_fixture.h"

namespace lapdash::testing {
namespace {

// Every field kind, references by object id and by component id, a parent declared after its
// child, an inactive object and a disabled component.
constexpr const char* kScene = R"({"objects": [
  {"id": 1, "name": "Child", "parent": 2, "position": [1, 0, 0], "tag": "Kid", "layer": 3,
   "components": [{"type": "Probe", "id": 10, "fields": {"label": "child", "target": 2}}]},
  {"id": 2, "name": "Parent", "position": [0, 5, 0], "rotation": [0, 90, 0], "scale": [2, 2, 2],
   "components": [{"type": "Probe", "fields": {
     "label": "parent", "flag": true, "count": -3, "speed": 2.5, "offset": [1, 2, 3],
     "tint": [0.5, 0.25, 1], "mood": "Angry", "target": 1, "anchor": 1, "partner": 10,
     "steps": [3, 1, 2], "range": [0.5, 1.5]}}]},
  {"id": 3, "name": "Sleeper", "active": false,
   "components": [{"type": "Probe", "fields": {"label": "sleeper", "mood": 1, "partner": 2}}]},
  {"id": 4, "name": "Muted",
   "components": [{"type": "Probe", "enabled": false, "fields": {"label": "muted"}}]}
]})";

TEST_F(SceneTest, BuildsObjectsTransformsAndFieldValues) {
  Load(Write("scene.json", kScene));
  ASSERT_EQ(engine.Objects().size(), 4u);
  EXPECT_EQ(engine.Objects()[0]->name, "Child") << "objects are created in file order";
  SceneObject& parent = Object("Parent");
  SceneObject& child = Object("Child");
  EXPECT_EQ(child.GetTransform().Parent(), &parent.GetTransform());
  EXPECT_EQ(child.tag, "Kid");
  EXPECT_EQ(child.layer, 3);
  // Local values are relative to the parent: its yaw of 90 turns local +x into -z, its scale
  // doubles the offset.
  const Vector3 world = child.GetTransform().Position();
  EXPECT_NEAR(world.x, 0.0f, 1e-5f);
  EXPECT_NEAR(world.y, 5.0f, 1e-5f);
  EXPECT_NEAR(world.z, -2.0f, 1e-5f);
  EXPECT_NEAR(parent.GetTransform().LocalEulerAngles().y, 90.0f, 1e-3f);
  EXPECT_EQ(parent.GetTransform().LocalScale(), Vector3(2, 2, 2));

  const auto* p = parent.GetComponent<Probe>();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->flag);
  EXPECT_EQ(p->count, -3);
  EXPECT_EQ(p->speed, 2.5f);
  EXPECT_EQ(p->offset, Vector3(1, 2, 3));
  EXPECT_EQ(p->tint.g, 0.25f);
  EXPECT_EQ(p->tint.a, 1.0f);
  EXPECT_EQ(p->mood, Mood::Angry);
  EXPECT_EQ(p->target, &child);
  EXPECT_EQ(p->anchor, &child.GetTransform());
  EXPECT_EQ(p->partner, child.GetComponent<Probe>()) << "a component id names that component";
  EXPECT_EQ(p->steps, (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(p->range[1], 1.5f);

  SceneObject& sleeper = Object("Sleeper");
  EXPECT_FALSE(sleeper.ActiveSelf());
  EXPECT_EQ(sleeper.GetComponent<Probe>()->mood, Mood::Angry) << "enumerations by value too";
  EXPECT_EQ(sleeper.GetComponent<Probe>()->partner, p) << "an object id names its component";
  EXPECT_FALSE(Object("Muted").GetComponent<Probe>()->IsEnabled());
}

TEST_F(SceneTest, ReferencesFromTheFileEmptyOnceTheirTargetIsFreed) {
  Load(Write("scene.json", kScene));
  SceneObject& parent = Object("Parent");
  const auto* p = parent.GetComponent<Probe>();
  const TypeInfo& kind = *p->Type();
  const char* refFields[] = {"target", "anchor", "partner"};
  for (const char* field : refFields)
    EXPECT_EQ(kind.FindField(field)->write(*p), "Child") << field << " traces its target's name";
  engine.Destroy(Object("Child"));
  engine.Frame();
  EXPECT_EQ(p->target, nullptr);
  EXPECT_EQ(p->anchor, nullptr);
  EXPECT_EQ(p->partner, nullptr);
  for (const char* field : refFields)
    EXPECT_TRUE(kind.FindField(field)->write(*p).is_null()) << field;
  EXPECT_EQ(Object("Sleeper").GetComponent<Probe>()->partner, p) << "the others stay";
}

TEST_F(SceneTest, CreationCallsRunInFileOrderAfterEveryFieldIsSet) {
  Load(Write("scene.json", kScene));
  // Child's Awake already sees its target although Parent comes later in the file; the
  // inactive object waits, and the disabled component gets Awake without OnEnable.
  EXPECT_EQ(SceneCalls(),
            (std::vector<std::string>{"child:Awake:Parent", "child:OnEnable", "parent:Awake:Child",
                                      "parent:OnEnable", "muted:Awake:-"}));
  SceneCalls().clear();
  Object("Sleeper").SetActive(true);
  EXPECT_EQ(SceneCalls(), (std::vector<std::string>{"sleeper:Awake:-", "sleeper:OnEnable"}));
}

TEST_F(SceneTest, ChildrenKeepFileOrderAndDefaultsApply) {
  Load(Write("scene.json", R"({"objects": [
    {"id": 1, "name": "Root"},
    {"name": "B", "parent": 1},
    {"name": "A", "parent": 1, "keep": true}
  ]})"));
  Transform& root = Object("Root").GetTransform();
  ASSERT_EQ(root.ChildCount(), 2);
  EXPECT_EQ(root.GetChild(0)->GetObject().name, "B");
  EXPECT_EQ(root.Find("A"), root.GetChild(1));
  SceneObject& b = Object("B");
  EXPECT_EQ(b.tag, "Untagged");
  EXPECT_EQ(b.layer, 0);
  EXPECT_TRUE(b.ActiveSelf());
  EXPECT_EQ(b.GetTransform().LocalScale(), Vector3::One());
}

// A load right after a check builds what was checked (it is not read again), unless the scene
// or one of its prefab files has changed since: then the load reads and checks the files anew.
TEST_F(SceneTest, ALoadAfterACheckBuildsTheFilesAsTheyAreNow) {
  auto scene = [](const char* label) {
    return std::string(R"({"objects": [{"id": 1, "name": "Level", "components": [)") +
           R"({"type": "Probe", "fields": {"label": ")" + label +
           R"("}}]}, {"id": 2, "name": "Piece", "prefab": "prefabs/piece"}]})";
  };
  auto prefab = [](const char* label) {
    return std::string(R"({"objects": [{"id": 1, "name": "Root", "components": [)") +
           R"({"type": "Probe", "fields": {"label": ")" + label + R"("}}]}]})";
  };
  auto labels = [](Engine& target) {
    std::vector<std::string> found;
    for (const auto& object : target.Objects())
      found.push_back(object->GetComponent<Probe>()->label);
    return found;
  };
  const std::string path = Write("scene.json", scene("one"));
  Write("prefabs/piece.json", prefab("p-one"));
  const std::vector<std::pair<std::string, std::string>> changes = {
      {"", ""},                                 // nothing changed
      {"scene.json", scene("two")},             // the scene, same size
      {"prefabs/piece.json", prefab("p-two")},  // a prefab it names, same size
  };
  const std::vector<std::vector<std::string>> expected = {
      {"one", "p-one"}, {"two", "p-one"}, {"two", "p-two"}};
  for (std::size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(changes[i].first);
    ASSERT_EQ(CheckSceneFile(path, options), std::nullopt);
    if (!changes[i].first.empty()) Write(changes[i].first, changes[i].second);
    Engine target{EngineSettings{1.0 / 60.0}};
    ASSERT_EQ(LoadSceneFile(target, path, options), std::nullopt);
    EXPECT_EQ(labels(target), expected[i]);
  }
  // A bad change is caught by the load.
  ASSERT_EQ(CheckSceneFile(path, options), std::nullopt);
  Write("scene.json", R"({"objects": [{"layer": 99}]})");
  Engine target{EngineSettings{1.0 / 60.0}};
  EXPECT_EQ(LoadSceneFile(target, path, options).value_or("(no error)"),
            path + ": object #1: field 'layer': expected an integer from 0 to 31, got 99");
  EXPECT_TRUE(target.Objects().empty());
}

// Kept objects (a kept child keeps its whole tree) survive a scene-list load of another scene.
TEST_F(SceneTest, KeptObjectsSurviveLoadingAnotherScene) {
  Write("first.json", R"({"objects": [
    {"id": 1, "name": "Music", "keep": true,
     "components": [{"type": "Probe", "fields": {"label": "music"}}]},
    {"id": 2, "name": "Hud"},
    {"id": 3, "name": "HudLabel", "parent": 2, "keep": true},
    {"id": 4, "name": "Level", "components": [{"type": "Probe", "fields": {"label": "level1"}}]}
  ]})");
  Write("second.json", R"({"objects": [
    {"id": 1, "name": "Level2", "components": [{"type": "Probe", "fields": {"label": "level2"}}]}
  ]})");
  const std::string listPath = Write("scenes.json", R"({"scenes": [
    {"name": "First", "file": "first.json"}, {"name": "Second", "file": "second.json"}]})");
  SceneList list;
  auto error = ReadSceneListFile(listPath, list);
  ASSERT_FALSE(error) << *error;
  engine.SetSceneList(list);
  InstallSceneLoader(engine, options);
  ASSERT_TRUE(engine.LoadSceneNow(0));
  engine.Frame();
  SceneCalls().clear();
  const Ref<Probe> music = Object("Music").GetComponent<Probe>();
  const Ref<Transform> hudLabel = &Object("HudLabel").GetTransform();
  const Ref<SceneObject> level = &Object("Level");

  engine.LoadScene("Second");
  engine.Frame();
  EXPECT_EQ(engine.ActiveSceneIndex(), 1);
  EXPECT_EQ(music->label, "music") << "Refs to kept objects read them after the load";
  EXPECT_EQ(hudLabel->GetObject().name, "HudLabel");
  EXPECT_FALSE(level) << "a Ref to an unloaded object reads empty";
  std::vector<std::string> names;
  for (const auto& object : engine.Objects())
    names.push_back(object->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Music", "Hud", "HudLabel", "Level2"}));
  EXPECT_EQ(SceneCalls(), (std::vector<std::string>{"level2:Awake:-", "level2:OnEnable"}))
      << "kept objects are not created again";
}

}  // namespace
}  // namespace lapdash::testing
