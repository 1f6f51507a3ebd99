// Singleton<T> with FBDatabaseManager (offline services): found, made, or the extra ones'
// components destroyed; kept across scene loads; never searched or made while quitting.
#include "cloud/singleton.h"

#include <gtest/gtest.h>

#include "cloud/cloud_register.h"
#include "cloud/fb_database_manager.h"

namespace lapdash {
namespace {

class SingletonTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterCloudKinds(); }
  void TearDown() override { Singleton<>::ResetQuittingForTests(); }

  // Loads an empty scene in place of the current one.
  void LoadAnotherScene() {
    engine_.SetSceneList(SceneList{{{"Next", "next.json"}}});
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
  ASSERT_EQ(engine_.FindComponents<FBDatabaseManager>().size(), 1u);
  EXPECT_EQ(engine_.FindComponents<FBDatabaseManager>().front(), made);
  EXPECT_EQ(FBDatabaseManager::Instance(engine_), made);
}

TEST_F(SingletonTest, WithTwoTheFirstReadDestroysTheSecondComponentOnly) {
  SceneObject& first = engine_.CreateObject("first");
  SceneObject& second = engine_.CreateObject("second");
  auto* a = first.AddComponent<FBDatabaseManager>();
  auto* b = second.AddComponent<FBDatabaseManager>();
  EXPECT_EQ(FBDatabaseManager::Instance(engine_), a);
  EXPECT_TRUE(b->IsBeingDestroyed());
  EXPECT_FALSE(second.IsBeingDestroyed());  // the component, not its object
  engine_.Frame();
  EXPECT_EQ(second.GetComponent<FBDatabaseManager>(), nullptr);
  EXPECT_EQ(FBDatabaseManager::Instance(engine_), a);
  EXPECT_EQ(engine_.FindObject("(Singleton)FBDatabaseManager"), nullptr);
}

TEST_F(SingletonTest, OneMadeWhileAnotherIsRememberedLivesButIsNeverAnswered) {
  auto* remembered = FBDatabaseManager::Instance(engine_);
  auto* later = engine_.CreateObject("later").AddComponent<FBDatabaseManager>();
  engine_.Frame();
  EXPECT_FALSE(later->IsBeingDestroyed());
  EXPECT_EQ(FBDatabaseManager::Instance(engine_), remembered);
  // Once the remembered one is gone, the search finds the later one.
  engine_.Destroy(remembered->GetObject());
  EXPECT_EQ(FBDatabaseManager::Instance(engine_), later);
  engine_.Frame();
  EXPECT_EQ(FBDatabaseManager::Instance(engine_), later);
}

TEST_F(SingletonTest, NotKeptWhenDontDestroyIsOff) {
  SceneObject& object = engine_.CreateObject("placed");
  object.SetActive(false);  // Awake waits for activation, so the field can be set first
  auto* placed = object.AddComponent<FBDatabaseManager>();
  placed->dontDestroy = false;
  object.SetActive(true);
  EXPECT_EQ(FBDatabaseManager::Instance(engine_), placed);
  LoadAnotherScene();
  EXPECT_TRUE(engine_.FindComponents<FBDatabaseManager>().empty());
  // Found again by search (none: a new one is made).
  FBDatabaseManager* again = FBDatabaseManager::Instance(engine_);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetObject().name, "(Singleton)FBDatabaseManager");
}

TEST_F(SingletonTest, ReadDuringQuitAnswersEmptyAndMakesNothing) {
  engine_.CreateObject("holder").AddComponent<Singleton<>>();
  EXPECT_FALSE(Singleton<>::Quitting());
  engine_.Quit();
  EXPECT_TRUE(Singleton<>::Quitting());
  const std::size_t objects = engine_.Objects().size();
  EXPECT_EQ(FBDatabaseManager::Instance(engine_), nullptr);
  EXPECT_EQ(engine_.Objects().size(), objects);
  EXPECT_EQ(engine_.FindObject("(Singleton)FBDatabaseManager"), nullptr);
}

}  // namespace
}  // namespace lapdash
