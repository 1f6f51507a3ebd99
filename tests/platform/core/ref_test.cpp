// Ref: references to objects, transforms and components that read empty once their target is
// freed, and never read anything else.
#include "engine_fixture.h"

namespace lapdash::testing {
namespace {

// A second kind, so that a Ref of one kind sits next to components of another.
class Other : public Component {};

// Refs to an object, its transform and its Recorder, taken together.
struct Refs {
  Ref<SceneObject> object;
  Ref<Transform> transform;
  Ref<Recorder> recorder;
  Ref<Component> component;  // the same Recorder, through the base kind

  explicit Refs(Recorder& r)
      : object(&r.GetObject()), transform(&r.GetTransform()), recorder(&r), component(&r) {}
  bool AllRead(const Recorder& r) const {
    return object == &r.GetObject() && transform == &r.GetTransform() && recorder == &r &&
           component == &r;
  }
  bool AllEmpty() const {
    return !object && !transform && !recorder && !component && object.Get() == nullptr &&
           transform.Get() == nullptr && recorder.Get() == nullptr && component.Get() == nullptr;
  }
};

using RefTest = EngineTest;

TEST_F(RefTest, ReadsItsTargetUntilSetOtherwise) {
  Recorder& a = AddRecorder("a");
  Recorder& b = AddRecorder("b");
  Refs refs(a);
  EXPECT_TRUE(refs.AllRead(a));
  EXPECT_EQ(refs.object->name, "a");
  EXPECT_EQ(&(*refs.recorder), &a);
  EXPECT_EQ(refs.object.Id(), a.GetObject().Id());
  EXPECT_EQ(refs.recorder.Id(), a.Id());
  EXPECT_EQ(refs.transform.Id(), a.GetObject().Id()) << "a transform is named by its object";

  Ref<Recorder> copy = refs.recorder;
  refs.recorder = &b;
  EXPECT_EQ(refs.recorder, &b);
  EXPECT_EQ(copy, &a);
  copy = nullptr;
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(copy.Id(), 0u);

  const Ref<SceneObject> never;
  const Ref<Recorder> fromNull = static_cast<Recorder*>(nullptr);
  EXPECT_FALSE(never);
  EXPECT_EQ(fromNull.Get(), nullptr);
  Recorder loose;  // on no object, so in no engine
  const Ref<Recorder> toLoose = &loose;
  EXPECT_FALSE(toLoose);
}

TEST_F(RefTest, FreedObjectEmptiesRefsToItItsPartsAndItsChildren) {
  Recorder& parent = AddRecorder("parent");
  Recorder& child = AddRecorder("child", &parent.GetTransform());
  Recorder& bystander = AddRecorder("bystander");
  Refs toParent(parent), toChild(child), toBystander(bystander);
  engine.Destroy(parent.GetObject());
  // Added after the mark: dies with the object, and a Ref to it empties as well.
  Ref<Other> late = parent.GetObject().AddComponent<Other>();
  ASSERT_TRUE(late);
  EXPECT_TRUE(toParent.AllRead(parent)) << "marked objects are still there until the frame ends";
  EXPECT_TRUE(toChild.AllRead(child));

  Step(1);
  EXPECT_TRUE(toParent.AllEmpty());
  EXPECT_TRUE(toChild.AllEmpty());
  EXPECT_FALSE(late);
  EXPECT_TRUE(toBystander.AllRead(bystander));
  // Ids are never handed out again: new objects do not bring a freed Ref back.
  for (int i = 0; i < 10; ++i)
    AddRecorder("new");
  EXPECT_TRUE(toParent.AllEmpty());
  EXPECT_TRUE(toChild.AllEmpty());
}

TEST_F(RefTest, ComponentDestroyedAloneEmptiesOnlyRefsToIt) {
  Recorder& r = AddRecorder("r");
  SceneObject& object = r.GetObject();
  Ref<Other> other = object.AddComponent<Other>();
  Refs refs(r);
  engine.Destroy(r);
  Step(1);
  EXPECT_FALSE(refs.recorder);
  EXPECT_FALSE(refs.component);
  EXPECT_EQ(refs.object, &object) << "the object lives on";
  EXPECT_EQ(refs.transform, &object.GetTransform());
  EXPECT_TRUE(other);
}

TEST_F(RefTest, ReparentedObjectKeepsItsRefsAndOutlivesItsOldParent) {
  Recorder& oldParent = AddRecorder("old");
  Recorder& newParent = AddRecorder("new");
  Recorder& child = AddRecorder("child", &oldParent.GetTransform());
  Refs refs(child);
  child.GetTransform().SetParent(&newParent.GetTransform(), true);
  EXPECT_TRUE(refs.AllRead(child));
  engine.Destroy(oldParent.GetObject());
  Step(1);
  EXPECT_TRUE(refs.AllRead(child));
  EXPECT_EQ(refs.transform->Parent(), &newParent.GetTransform());
}

TEST_F(RefTest, SceneLoadEmptiesRefsToUnloadedObjectsAndKeepsRefsToKeptOnes) {
  Recorder& level = AddRecorder("level");
  Recorder& kept = AddRecorder("kept");
  Recorder& keptChild = AddRecorder("keptChild", &kept.GetTransform());
  engine.KeepOnLoad(kept.GetObject());
  Refs toLevel(level), toKept(kept), toKeptChild(keptChild);
  engine.SetSceneList(SceneList{{{"Next", "next.json"}}});
  Ref<SceneObject> loaded;
  engine.SetSceneFileLoader([&](Engine& e, const std::string&) {
    loaded = &e.CreateObject("loaded");
    return true;
  });
  ASSERT_TRUE(engine.LoadSceneNow(0));
  EXPECT_TRUE(toLevel.AllEmpty());
  EXPECT_TRUE(toKept.AllRead(kept));
  EXPECT_TRUE(toKeptChild.AllRead(keptChild));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->name, "loaded");
}

TEST_F(RefTest, TableGivesBackWhatWasFreedAndKeepsWhatLives) {
  // Ids come in pages of 1,024: a page of freed ids goes, one with a live id stays.
  Recorder& kept = AddRecorder("kept");
  std::vector<Ref<SceneObject>> gone;
  for (int i = 0; i < 3000; ++i)
    gone.emplace_back(&engine.CreateObject("o"));
  Ref<SceneObject> last = &engine.CreateObject("last");
  EXPECT_EQ(engine.Refs().PagesHeld(), 3u);
  for (const Ref<SceneObject>& ref : gone)
    engine.Destroy(*ref);
  Step(1);
  EXPECT_EQ(engine.Refs().PagesHeld(), 2u) << "the middle page went; the first and last live";
  for (const Ref<SceneObject>& ref : gone)
    ASSERT_FALSE(ref);
  EXPECT_EQ(last->name, "last");
  Refs toKept(kept);
  EXPECT_TRUE(toKept.AllRead(kept));
  // New ids go on from where they were, into new pages as needed.
  Ref<SceneObject> later = &engine.CreateObject("later");
  EXPECT_GT(later.Id(), last.Id());
  EXPECT_EQ(later->name, "later");
}

TEST_F(RefTest, ResolvesOnlyThroughItsOwnEngine) {
  // Both engines hand out the same ids; a Ref reads the engine its target lives in.
  Engine second{EngineSettings{kFrame}};
  SceneObject& here = engine.CreateObject("here");
  SceneObject& there = second.CreateObject("there");
  ASSERT_EQ(here.Id(), there.Id());
  Ref<SceneObject> toThere = &there;
  EXPECT_EQ(toThere, &there);
  second.Destroy(there);
  second.Frame();
  EXPECT_FALSE(toThere) << "not the object with the same id in the other engine";
  EXPECT_EQ(engine.Objects().size(), 1u);
}

}  // namespace
}  // namespace lapdash::testing
