// A small race level built from a scene file through the real loader: runners with a collider
// and a PlayerRank ("Ada" is the player's runner, tag "Player", and the stored nickname), the
// RankManager holding its checkpoints, the finish line, the rank labels and the race end with its
// leaderboard labels. Crossings are delivered to the volumes' trigger calls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/ad_manager.h"
#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/prefs/prefs_store.h"
#include "platform/render/sprite_renderer.h"
#include "platform/res/resources.h"
#include "platform/scene/engine_kinds.h"
#include "platform/scene/scene_loader.h"
#include "platform/ui/ui_register.h"
#include "platform/ui/ui_text.h"
#include "race/check_point.h"
#include "race/game_manager.h"
#include "race/menu_manager.h"
#include "race/race_register.h"
#include "race/rank_manager.h"
#include "runner/player_rank.h"
#include "support/engine_test.h"
#include "support/error_lines.h"
#include "support/temp_folder.h"

namespace lapdash::testing {

struct RaceSetup {
  std::vector<std::string> runners = {"Ada", "Bo", "Cy", "Di"};  // "Ada" is the player
  int checkPoints = 2;  // checkpoints per lap, all under the RankManager
  int totalLap = 2;
  bool aiControllers = false;  // AI runners carry an AIController (the lapping test finds one)
  bool gameManager = false;    // the level has its GameManager, "BG" and "StartText"
  int sceneIndex = 1;          // the level's index in a list of twelve copies
  bool adManager = false;      // the level has an AdManager (on the engine's advert network)
};

class RaceTest : public ::testing::Test {
 protected:
  RaceTest()
      : engine(EngineSettings{0.02f}),
        folder_("race"),
        prefs((folder_.Path() / "prefs.json").string()) {}

  void SetUp() override {
    RegisterEngineKinds();
    RegisterUiKinds();
    RegisterRaceKinds();
    RegisterAdsKinds();
    prefs.Load();
    prefs.SetString("Nick", "Ada");
    engine.SetPrefs(&prefs);
  }

  // A level logs no error, except the bare AI runners' one line each (no mover: ignored) and
  // the background picture the test folder does not hold.
  void TearDown() override { EXPECT_EQ(errors_.lines.size(), allowedErrors_); }

  // Builds the level as scene index 1 of a three-scene list and runs its first frame.
  void Build(const RaceSetup& setup) {
    setup_ = setup;
    if (setup.aiControllers) allowedErrors_ += setup.runners.size() - 1;
    if (setup.gameManager) allowedErrors_ += 1;
    std::string objects;
    auto add = [&](const std::string& entry) {
      if (!objects.empty()) objects += ",\n";
      objects += entry;
    };
    const int labelBase = 1000, lbBase = 2000;
    std::string rankLabels, lbLabels;
    for (std::size_t i = 0; i < setup.runners.size(); ++i) {
      const std::string& name = setup.runners[i];
      const bool player = name == "Ada";
      add(R"({"name": ")" + name + R"(", "tag": ")" + (player ? "Player" : "AIEnemy") +
          R"(", "components": [{"type": "BoxCollider"}, )" +
          (setup.aiControllers && !player ? R"({"type": "AIController"}, )" : "") +
          R"({"type": "PlayerRank", "fields": {"tempName": ")" + name + R"("}}]})");
      const int id = static_cast<int>(i);
      add(R"({"name": "Rank)" + std::to_string(i) + R"(", "components": [{"type": "Text", "id": )" +
          std::to_string(labelBase + id) + "}]}");
      add(R"({"name": "Lb)" + std::to_string(i) + R"(", "components": [{"type": "Text", "id": )" +
          std::to_string(lbBase + id) + "}]}");
      rankLabels += (i ? ", " : "") + std::to_string(labelBase + id);
      lbLabels += (i ? ", " : "") + std::to_string(lbBase + id);
    }
    add(R"({"id": 1, "name": "RankManager", "components": [{"type": "RankManager", "fields": {"rankText": [)" +
        rankLabels + R"(], "levelCheckPointCount": )" + std::to_string(setup.checkPoints) +
        R"(, "totalLap": )" + std::to_string(setup.totalLap) + "}}]}");
    for (int c = 0; c < setup.checkPoints; ++c) {
      add(R"({"name": "CP)" + std::to_string(c) +
          R"(", "parent": 1, "components": [{"type": "BoxCollider", "fields": {"isTrigger": true}}, {"type": "CheckPoint"}]})");
    }
    add(R"({"name": "FinishPoint", "components": [{"type": "BoxCollider", "fields": {"isTrigger": true}}, {"type": "FinishPoint"}]})");
    add(R"({"id": 3, "name": "EndPanel", "active": false})");
    add(R"({"name": "Next", "parent": 3, "components": [{"type": "Button", "id": 4}]})");
    add(R"({"id": 5, "name": "Stage", "parent": 3})");
    for (const char* image : {"1", "2", "3", "Transition1", "Transition2"})
      add(R"({"name": ")" + std::string(image) +
          R"(", "parent": 5, "components": [{"type": "Image"}]})");
    add(R"({"name": "Status", "parent": 5, "components": [{"type": "Text"}]})");
    add(R"({"id": 6, "name": "Paused", "active": false})");
    add(R"({"id": 7, "name": "Offer", "active": false})");
    add(R"({"id": 8, "name": "Continue", "active": false})");
    add(R"({"name": "Canvas", "components": [{"type": "CanvasScript", "fields": {"gamePaused": 6, "failRewardedVideoButton": 7, "rewardedContinueButton": 8}}]})");
    if (setup.gameManager) {
      add(R"({"name": "BG"})");
      add(R"({"name": "StartText", "components": [{"type": "Text"}]})");
      add(R"({"name": "GameManager", "components": [{"type": "GameManager"}]})");
    }
    if (setup.adManager) add(R"({"name": "Ads", "components": [{"type": "AdManager"}]})");
    add(R"({"name": "Wall", "components": [{"type": "BoxCollider"}]})");
    add(R"({"name": "MenuManager", "components": [{"type": "MenuManager", "fields": {"endGamePanel": 3, "nextLevelButton": 4, "lbText": [)" +
        lbLabels + "]}}]}");
    const std::string file = folder_.Write("level.json", "{\"objects\": [\n" + objects + "\n]}");
    ASSERT_FALSE(CheckSceneFile(file).has_value()) << *CheckSceneFile(file);
    SceneList list;
    list.scenes.push_back({"Menu", file});
    for (int i = 1; i < 12; ++i)
      list.scenes.push_back({"N" + std::to_string(i), file});
    engine.SetSceneList(list);
    InstallSceneLoader(engine);
    ASSERT_TRUE(engine.LoadSceneNow(setup.sceneIndex));
    engine.Frame();
    ranks = FindComponent<RankManager>(engine, "RankManager");
    menu = FindComponent<MenuManager>(engine, "MenuManager");
  }

  // Writes the names file the GameManager reads.
  void WriteNames(const std::string& text) {
    folder_.Write("Resources/yenibots.txt", text);
    Resources::SetRoot(folder_.Dir());
  }

  Collider& ColliderOf(const std::string& name) { return *FindComponent<Collider>(engine, name); }
  PlayerRank& Runner(const std::string& name) { return *FindComponent<PlayerRank>(engine, name); }
  // The runner crosses checkpoint c.
  void Cross(const std::string& name, int c) {
    FindComponent<CheckPoint>(engine, "CP" + std::to_string(c))->OnTriggerEnter(ColliderOf(name));
  }
  // The runner crosses every checkpoint of a lap, in order.
  void Lap(const std::string& name) {
    for (int c = 0; c < setup_.checkPoints; ++c)
      Cross(name, c);
  }
  void Finish(const std::string& name) {
    FindComponent<FinishPoint>(engine, "FinishPoint")->OnTriggerEnter(ColliderOf(name));
  }
  std::string Label(int i) {
    return FindComponent<UiText>(engine, "Rank" + std::to_string(i))->text;
  }
  std::string Leaderboard(int i) {
    return FindComponent<UiText>(engine, "Lb" + std::to_string(i))->text;
  }
  bool Visible(const std::string& name) { return FindObject(engine, name).ActiveSelf(); }
  bool RaceEnded() { return FindObject(engine, "EndPanel").ActiveSelf(); }

  Engine engine;

 private:
  ErrorLines errors_;
  TempFolder folder_;
  RaceSetup setup_;
  std::size_t allowedErrors_ = 0;

 protected:
  PrefsStore prefs;
  RankManager* ranks = nullptr;
  MenuManager* menu = nullptr;
};

}  // namespace lapdash::testing
