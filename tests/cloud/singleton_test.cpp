// Singleton<T> with FBDatabaseManager (offline services): found, made, or the extra ones'
// components destroyed; kept across scene loads; never searched or made while quitting. And
// the cloud kinds as scenes see them: the records as fields, the operations by name.
#include "cloud/singleton.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/cloud_register.h"
#include "cloud/fb_database_manager.h"
#include "platform/reflect/registry.h"
#include "platform/reflect/type_info.h"

namespace lapdash {
namespace {

// The quitting flag is read and reset through statics of Singleton<> that take no engine, so it
// outlives each test's engine_. TearDown clears it; otherwise Instance would answer null in the
// tests that run after the quit test.
class SingletonTest : public ::testing::Test {
 protected:
  // Runs before each test in the same process, so registering the kinds must tolerate being
  // repeated.
  void SetUp() override { RegisterCloudKinds(); }
  void TearDown() override { Singleton<>::ResetQuittingForTests(); }

  // Loads an empty scene in place of the current one.
  void LoadAnotherScene() {
    engine_.SetSceneList(SceneList{{{"Next", "next.json"}}});
    // The stub reports success without opening next.json or making objects, so whatever is found
    // after the load was carried over from before it.
    engine_.SetSceneFileLoader([](Engine&, const std::string&) { return true; });
    ASSERT_TRUE(engine_.LoadSceneNow(0));
  }

  Engine engine_;
};

TEST_F(SingletonTest, WithNoneInTheSceneTheFirstReadMakesOneKeptAcrossSceneLoads) {
  FBDatabaseManager* made = FBDatabaseManager::Instance(engine_);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetObject().name, "(Singleton)FBDatabaseManager");
  EXPECT_TRUE(made->dontDestroy);
  ASSERT_NE(made->Type(), nullptr);
  EXPECT_EQ(made->Type()->name, "FBDatabaseManager");
  EXPECT_EQ(FBDatabaseManager::Instance(engine_), made);
  LoadAnotherScene();
  // One component and the same pointer: this rules out both a leftover duplicate and a fresh one
  // made after the load.
  ASSERT_EQ(engine_.FindComponents<FBDatabaseManager>().size(), 1u);
  EXPECT_EQ(engine_.FindComponents<FBDatabaseManager>().front(), made);
  EXPECT_EQ(FBDatabaseManager::Instance(engine_), made);
}

TEST_F(SingletonTest, WithTwoTheFirstReadDestroysTheSecondComponentOnly) {
  SceneObject& first = engine_.CreateObject("first");
  SceneObject& second = engine_.CreateObject("second");
  auto* a = first.AddComponent<FBDatabaseManager>();
  auto* b = second.AddComponent<FBDatabaseManager>();
  // The component added first wins; this read is also what marks b, so the checks on b must follow
  // it.
  EXPECT_EQ(FBDatabaseManager::Instance(engine_), a);
  EXPECT_TRUE(b->IsBeingDestroyed());
  EXPECT_FALSE(second.IsBeingDestroyed());  // the component, not its object
  // Destruction is only marked until a frame runs; after it, the component is really gone from its
  // object.
  engine_.Frame();
  EXPECT_EQ(second.GetComponent<FBDatabaseManager>(), nullptr);
  EXPECT_EQ(FBDatabaseManager::Instance(engine_), a);
  EXPECT_EQ(engine_.FindObject("(Singleton)FBDatabaseManager"), nullptr);
}

TEST_F(SingletonTest, OneMadeWhileAnotherIsRememberedLivesButIsNeverAnswered) {
  auto* remembered = FBDatabaseManager::Instance(engine_);
  // Extra ones are destroyed only by the search, and the search is skipped while an instance is
  // remembered, so this one survives.
  auto* later = engine_.CreateObject("later").AddComponent<FBDatabaseManager>();
  engine_.Frame();
  EXPECT_FALSE(later->IsBeingDestroyed());
  EXPECT_EQ(FBDatabaseManager::Instance(engine_), remembered);
  // Once the remembered one is gone, the search finds the later one.
  engine_.Destroy(remembered->GetObject());
  // Asked before a frame runs, when the remembered one is only marked: Instance must already pass
  // over it. The repeat after the frame checks that the answer stays the same.
  EXPECT_EQ(FBDatabaseManager::Instance(engine_), later);
  engine_.Frame();
  EXPECT_EQ(FBDatabaseManager::Instance(engine_), later);
}

TEST_F(SingletonTest, NotKeptWhenDontDestroyIsOff) {
  SceneObject& object = engine_.CreateObject("placed");
  object.SetActive(false);  // Awake waits for activation, so the field can be set first
  auto* placed = object.AddComponent<FBDatabaseManager>();
  placed->dontDestroy = false;
  // Awake runs here and sees dontDestroy already false; setting the field after this would be too
  // late.
  object.SetActive(true);
  EXPECT_EQ(FBDatabaseManager::Instance(engine_), placed);
  LoadAnotherScene();
  EXPECT_TRUE(engine_.FindComponents<FBDatabaseManager>().empty());
  // Found again by search (none: a new one is made).
  FBDatabaseManager* again = FBDatabaseManager::Instance(engine_);
  ASSERT_NE(again, nullptr);
  // Checked by name, not by comparing with placed: that component is gone, and a new one could be
  // allocated at its old address.
  EXPECT_EQ(again->GetObject().name, "(Singleton)FBDatabaseManager");
}

TEST_F(SingletonTest, ReadDuringQuitAnswersEmptyAndMakesNothing) {
  // The holder is a bare Singleton<>, yet the read refused below is FBDatabaseManager's, so the
  // flag is shared by the singleton types.
  engine_.CreateObject("holder").AddComponent<Singleton<>>();
  EXPECT_FALSE(Singleton<>::Quitting());
  engine_.Quit();
  EXPECT_TRUE(Singleton<>::Quitting());
  // Counted after Quit, so only the read itself could change the number.
  const std::size_t objects = engine_.Objects().size();
  EXPECT_EQ(FBDatabaseManager::Instance(engine_), nullptr);
  EXPECT_EQ(engine_.Objects().size(), objects);
  EXPECT_EQ(engine_.FindObject("(Singleton)FBDatabaseManager"), nullptr);
}

}  // namespace
}  // namespace lapdash

namespace lapdash {
namespace {

// Scene files set the records by field name; refs are never needed for them.
class NoReferences : public ReferenceResolver {
 public:
  SceneObject* ObjectById(std::int64_t) override { return nullptr; }
  Component* ComponentById(std::int64_t) override { return nullptr; }
};

TEST(CloudKinds, ScenesSetTheRecordsAndCallTheOperationsByName) {
  RegisterCloudKinds();
  const TypeInfo* kind = Registry::Global().FindKind("FBDatabaseManager");
  ASSERT_NE(kind, nullptr);
  ASSERT_NE(Registry::Global().FindKind("Singleton"), nullptr);
  ASSERT_NE(Registry::Global().FindEnum("TaskSituation"), nullptr);
  EXPECT_EQ(*Registry::Global().FindEnum("TaskSituation")->ValueOf("Other"), 4);
  Engine engine;
  SceneObject& object = engine.CreateObject("records");
  // Stays inactive to the end, so Awake never runs and the fields are read into an untouched
  // component.
  object.SetActive(false);
  auto* manager = static_cast<FBDatabaseManager*>(object.AddComponent(*kind));
  NoReferences refs;
  std::string error;
  ASSERT_TRUE(kind->FindField("UserData")
                  ->read(*manager, nlohmann::json::parse(R"({"coin":5,"rD":"x"})"), refs, error))
      << error;
  EXPECT_EQ(manager->UserData, User(5, "x"));
  // The nullptr becomes a JSON null, which is accepted as an empty record, not refused as
  // malformed.
  ASSERT_TRUE(kind->FindField("ConstantData")->read(*manager, nullptr, refs, error)) << error;
  EXPECT_FALSE(manager->ConstantData);
  ASSERT_TRUE(kind->FindField("dontDestroy")->read(*manager, false, refs, error));
  EXPECT_FALSE(manager->dontDestroy);
  // A refused read must leave the record whole: it returns false, fills error, and UserData still
  // holds 5 and "x" from the earlier read.
  EXPECT_FALSE(kind->FindField("UserData")
                   ->read(*manager, nlohmann::json::parse(R"({"coin":"x"})"), refs, error));
  EXPECT_EQ(error, "\"coin\" is not a 32-bit integer (\"x\")");
  EXPECT_EQ(manager->UserData, User(5, "x"));
  // Compared as parsed JSON, so key order and spacing don't matter.
  EXPECT_EQ(kind->FindField("UserData")->write(*manager),
            nlohmann::json::parse(R"({"coin":5,"rD":"x"})"));
  for (const char* operation : {"AddCoin", "UpdateTotalCoin", "UpdateRewardDate", "CheckExistUser",
                                "GetCostantData", "AddNewColumn"}) {
    EXPECT_NE(kind->FindOperation(operation), nullptr) << operation;
  }
  EXPECT_EQ(kind->FindOperation("AddCoin")->arg, ArgKind::Int);
}

}  // namespace
}  // namespace lapdash
