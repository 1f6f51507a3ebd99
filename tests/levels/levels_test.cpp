// The race levels as the game ships them: the scene list against the level numbering, and every
// level scene built through the real loader from assets/scenes/scenes.json (loaded, not raced).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "ai/ai_controller.h"
#include "app/kinds.h"
#include "platform/core/engine.h"
#include "platform/prefs/prefs_store.h"
#include "platform/render/scene_lighting.h"
#include "platform/res/resources.h"
#include "platform/scene/scene_list_file.h"
#include "platform/scene/scene_loader.h"
#include "platform/services/services.h"
#include "platform/ui/ui_text.h"
#include "race/check_point.h"
#include "race/game_manager.h"
#include "race/rank_manager.h"
#include "runner/camer_controller.h"
#include "runner/player_controller.h"
#include "runner/player_rank.h"
#include "support/engine_test.h"
#include "support/error_lines.h"
#include "support/temp_folder.h"

namespace lapdash::testing {
namespace {

constexpr int kLevels = 49;  // N1..N13, N15..N50

std::string ListPath() {
  return Resources::Root() + "/scenes/scenes.json";
}

// The level number a scene index names: there is no level 14.
int LevelOf(int index) {
  return index > 13 ? index + 1 : index;
}

class Levels : public ::testing::Test {
 protected:
  Levels()
      : engine(EngineSettings{0.02f}),
        folder_("levels"),
        prefs((folder_.Path() / "prefs.json").string()) {}

  void SetUp() override {
    RegisterAllKinds();
    prefs.Load();
    prefs.SetString("Nick", "Ada");
    engine.SetPrefs(&prefs);
    services = Services::Null();
    engine.SetServices(services);
    ASSERT_EQ(ReadSceneListFile(ListPath(), list), std::nullopt);
    engine.SetSceneList(list);
    InstallSceneLoader(engine);
  }

  Engine engine;
  TempFolder folder_;
  PrefsStore prefs;
  Services services;
  SceneList list;
};

TEST_F(Levels, TheListHoldsTheMenuThenEveryLevelByItsNumberThenTheDevScenes) {
  ASSERT_GT(list.scenes.size(), static_cast<std::size_t>(kLevels));
  EXPECT_EQ(list.scenes[0].name, "Menu");
  const std::pair<int, const char*> rows[] = {{1, "N1"},   {10, "N10"}, {13, "N13"}, {14, "N15"},
                                              {19, "N20"}, {20, "N21"}, {49, "N50"}};
  for (const auto& [index, name] : rows) {
    EXPECT_EQ(list.scenes[index].name, name) << "index " << index;
  }
  for (int index = 1; index <= kLevels; ++index) {
    const std::string name = "N" + std::to_string(LevelOf(index));
    EXPECT_EQ(list.scenes[index].name, name);
    EXPECT_EQ(list.IndexOf(name), index);
    EXPECT_TRUE(std::filesystem::is_regular_file(list.scenes[index].file)) << name;
  }
  EXPECT_FALSE(list.IndexOf("N14").has_value()) << "there is no level 14";
  for (std::size_t index = kLevels + 1; index < list.scenes.size(); ++index) {
    EXPECT_NE(list.scenes[index].name.rfind('N', 0), 0u)
        << "only dev scenes follow the levels: " << list.scenes[index].name;
  }
}

// The countdown names the league and level of the scene's index, as the menu numbers them.
TEST_F(Levels, TheCountdownOfALevelShowsItsLeagueAndNumber) {
  const std::pair<int, const char*> rows[] = {{1, "League 1, Level 1 GO!"},
                                              {10, "League 1, Level 10 GO!"},
                                              {13, "League 2, Level 13 GO!"},
                                              {14, "League 2, Level 15 GO!"},
                                              {49, "League 5, Level 50 GO!"}};
  for (const auto& [index, text] : rows) {
    ASSERT_TRUE(engine.LoadSceneNow(index)) << index;
    StepFrames(engine, 3 * 51 + 5);  // "3", "2", "1": one real second each; "GO!" stays a second
    const UiText* label = FindComponent<UiText>(engine, "StartText");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, text) << list.scenes[index].name;
  }
}

// Every level loads without an error line and holds what a race needs.
TEST_F(Levels, EveryLevelLoadsCleanlyAndHoldsARace) {
  for (int index = 1; index <= kLevels; ++index) {
    const std::string name = list.scenes[index].name;
    SCOPED_TRACE(name);
    {
      std::ifstream in(list.scenes[index].file);
      const auto file = nlohmann::json::parse(in);
      EXPECT_EQ(file["objects"][0].value("prefab", ""), "prefabs/level/game_manager")
          << "the game manager comes first, so it sets the AI speeds before they are copied";
    }
    ErrorLines errors;
    ASSERT_TRUE(engine.LoadSceneNow(index));
    StepFrames(engine, 5);
    EXPECT_TRUE(errors.lines.empty()) << errors.lines.front();

    ASSERT_EQ(engine.FindComponents<GameManager>().size(), 1u);
    EXPECT_NE(engine.Objects().front()->GetComponent<GameManager>(), nullptr);
    EXPECT_EQ(engine.FindComponents<FinishPoint>().size(), 1u);
    const auto ranks = engine.FindComponents<RankManager>();
    ASSERT_EQ(ranks.size(), 1u);
    const RankManager& rank = *ranks[0];

    const auto checkPoints = engine.FindComponents<CheckPoint>();
    EXPECT_EQ(static_cast<int>(checkPoints.size()), rank.levelCheckPointCount);
    for (const CheckPoint* cp : checkPoints) {
      bool under = false;
      for (const Transform* t = cp->GetTransform().Parent(); t; t = t->Parent())
        under = under || &t->GetObject() == &rank.GetObject();
      EXPECT_TRUE(under) << cp->GetObject().name << " is not under the RankManager";
    }

    const auto runners = engine.FindComponents<PlayerRank>();
    const auto ais = engine.FindComponents<AIController>();
    const auto players = engine.FindComponents<PlayerController>();
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(runners.size(), ais.size() + 1);
    EXPECT_GE(static_cast<int>(runners.size()), rank.totalLap + 2);
    EXPECT_GE(rank.rankText.size(), runners.size());
    std::set<const UiText*> labels;
    for (const auto& label : rank.rankText) {
      EXPECT_NE(label.Get(), nullptr);
      labels.insert(label.Get());
    }
    EXPECT_EQ(labels.size(), rank.rankText.size()) << "one label per place";

    const auto cameras = engine.FindComponents<CamerController>();
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(cameras[0]->player.Get(), &players[0]->GetTransform());
    EXPECT_EQ(engine.FindComponents<SceneLighting>().size(), 1u);
  }
}

// The one level whose AI runners keep the speeds the scene gives them.
TEST_F(Levels, SceneNineGivesItsAiRunnersTheirOwnSpeeds) {
  ASSERT_TRUE(engine.LoadSceneNow(9));
  StepFrames(engine, 1);
  const auto ais = engine.FindComponents<AIController>();
  ASSERT_FALSE(ais.empty());
  for (const AIController* ai : ais) {
    EXPECT_GT(ai->speed, 15.0f) << ai->GetObject().name << " would not clear the gaps";
    EXPECT_LT(ai->speed, 18.0f) << ai->GetObject().name;
  }
}

}  // namespace
}  // namespace lapdash::testing
