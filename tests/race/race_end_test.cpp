/*
 * Drives the end of a race without running one: each case builds the fixture's small level, writes
 * progress into the store, puts a name in the first rank label and calls the menu's GameOver. The
 * tests then read back the end panel, the stage strip, the next-level button and the stored
 * progress. Later tests follow the buttons into the scene load, which shows only after another
 * engine frame. The fixture's ranks and menu pointers are set by Build, so it has to come first.
 */
#include <gtest/gtest.h>

#include "menu/progress.h"
#include "platform/ui/ui_image.h"
#include "race/canvas_script.h"
#include "race_fixture.h"

namespace lapdash::testing {
namespace {

// The store outlives each Build while the scene is loaded afresh, so EndRace writes both progress
// values every time and no case inherits them from the one before.
class RaceEnd : public RaceTest {
 protected:
  // Builds scene s with the given progress, and ends the race won or lost.
  void EndRace(int scene, int currentLevel, int played, bool won) {
    RaceSetup setup;
    setup.sceneIndex = scene;
    Build(setup);
    progress::SetCurrentLevel(&prefs, currentLevel);
    progress::SetPlayedCurrentLevel(&prefs, played);
    // The first rank label decides the result: SetUp stores the nickname "Ada", so "Ada" in front
    // is a win and "Bo" a loss, with no checkpoint crossed.
    ranks->rankText.front()->SetText(won ? "Ada" : "Bo");
    menu->GameOver();
  }
  UiImage& Image(const char* name) { return *FindComponent<UiImage>(engine, name); }
  std::string Status() { return FindComponent<UiText>(engine, "Status")->text; }
  bool Green(const char* name) {
    return Image(name).color.g == 1.0f && Image(name).color.r == 0.0f;
  }
  // How many stages show their completed picture.
  int Completed() {
    int n = 0;
    for (const char* name : {"1", "2", "3"})
      n += Image(name).Sprite().find("/Tamamlanmis/") != std::string::npos;
    return n;
  }
};

TEST_F(RaceEnd, StageStripForEveryCase) {
  struct Row {
    int scene, current, played;
    bool won;
    const char* status;  // null: the strip is hidden
    bool link1, link2;
    int completed;  // -1: pictures untouched
    bool next;
    int currentAfter, playedAfter;
  };
  // The scene's index against the current level picks the case. Below it (1 against 3) the level
  // counts as passed even after a loss; above it (4 against 3) the strip hides and progress stays.
  // On the level itself a win adds one: 2 becomes 3, which moves the level to 4 and the count to
  // 0.
  const Row rows[] = {
      {1, 3, 2, false, "You Have Passed This Level!", true, true, 3, true, 3, 0},
      {3, 3, 0, false, "You Failed!", false, false, 0, false, 3, 0},
      {3, 3, 1, false, "You Failed!", false, false, 1, false, 3, 0},
      {3, 3, 2, false, "You Failed!", false, false, 2, false, 3, 0},
      {3, 3, 5, false, "You Failed!", false, false, -1, false, 3, 5},
      {4, 3, 1, true, nullptr, false, false, -1, true, 3, 1},
      {3, 3, 0, true, "You Must Win 2 More Times To Pass This Level", true, false, 1, true, 3, 1},
      {3, 3, 1, true, "You Must Win 1 More Time To Pass This Level", true, true, 2, true, 3, 2},
      {3, 3, 2, true, "You Have Passed This Level!", true, true, 3, true, 4, 0},
      {3, 3, 7, true, "You Have Passed This Level!", true, true, 3, true, 4, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "scene " << row.scene << " played " << row.played
                                      << (row.won ? " won" : " lost"));
    EndRace(row.scene, row.current, row.played, row.won);
    EXPECT_TRUE(FindObject(engine, "EndPanel").ActiveSelf());
    EXPECT_EQ(menu->lastWasFailed, !row.won);
    if (row.status) {
      EXPECT_EQ(Status(), row.status);
      EXPECT_EQ(Green("Transition1"), row.link1);
      EXPECT_EQ(Green("Transition2"), row.link2);
      if (row.completed >= 0) {
        EXPECT_EQ(Completed(), row.completed);
      }
    } else {
      // ActiveSelf is the object's own flag, so this shows the strip itself was switched off
      // inside an active end panel.
      EXPECT_FALSE(FindObject(engine, "Stage").ActiveSelf());
    }
    if (row.completed < 0) {
      EXPECT_EQ(Image("1").Sprite(), "");
    }
    EXPECT_EQ(FindObject(engine, "Next").ActiveSelf(), row.next);
    EXPECT_EQ(progress::CurrentLevel(&prefs), row.currentAfter);
    EXPECT_EQ(progress::PlayedCurrentLevel(&prefs), row.playedAfter);
  }
}

TEST_F(RaceEnd, ThreeWinsInARowPassTheLevelAndALossResetsThem) {
  EndRace(1, 1, 0, true);
  // The count of 1 is written by this call, not carried over from the win above; the win raises it
  // to 2.
  EndRace(1, 1, 1, true);
  EXPECT_EQ(progress::PlayedCurrentLevel(&prefs), 2);
  EndRace(1, 1, 2, false);
  EXPECT_EQ(progress::PlayedCurrentLevel(&prefs), 0);
  EXPECT_EQ(menu->oldPlayedCurrentLevel, 2);
  // The rewarded video's reward gives the two wins back and shows continue and next level.
  menu->RewardedReklamGosterildi("coins", 1);
  EXPECT_EQ(progress::PlayedCurrentLevel(&prefs), 2);
  EXPECT_TRUE(FindObject(engine, "Continue").ActiveSelf());
  EXPECT_FALSE(FindObject(engine, "Offer").ActiveSelf());
  EXPECT_TRUE(FindObject(engine, "Next").ActiveSelf());
  // Next level on the frontier replays it.
  menu->HandleNextLevel(1);
  engine.Frame();
  EXPECT_EQ(engine.ActiveSceneIndex(), 1);
  // A fresh store starts at the first level, written through at once.
  prefs.DeleteKey(progress::kCurrentLevel);
  // The load above replaced the scene's objects, so the component is looked up again instead of
  // going through the menu pointer from Build.
  FindComponent<MenuManager>(engine, "MenuManager")->HandleReplay();
  engine.Frame();
  EXPECT_EQ(progress::CurrentLevel(&prefs), 1);
  EXPECT_FALSE(prefs.HasUnflushedChanges());
}

TEST_F(RaceEnd, NextLevelFromAPassedLevelAndOnTheLastScene) {
  const std::pair<int, int> rows[] = {{2, 3}, {11, 11}};  // active scene -> scene loaded
  for (const auto& [scene, loaded] : rows) {
    RaceSetup setup;
    setup.sceneIndex = scene;
    Build(setup);
    // Level 12 lies above both scenes, so neither is replayed as the frontier: 2 goes on to 3,
    // while 11, the last of the twelve indices 0 to 11, has no successor and stays.
    progress::SetCurrentLevel(&prefs, 12);
    FindComponent<CanvasScript>(engine, "Canvas")->HandleNextLevel();
    engine.Frame();
    EXPECT_EQ(engine.ActiveSceneIndex(), loaded) << scene;
  }
}

TEST_F(RaceEnd, PauseAndResumeDuringTheRaceAndTesterShortcuts) {
  RaceSetup setup;
  setup.sceneIndex = 11;  // the last scene of the list
  Build(setup);
  auto* canvas = FindComponent<CanvasScript>(engine, "Canvas");
  canvas->PauseGame();
  const double frozen = engine.GetTime().time;
  StepFrames(engine, 10);
  // Exact equality is intended: paused frames must add nothing at all to the clock.
  EXPECT_EQ(engine.GetTime().time, frozen);
  EXPECT_TRUE(FindObject(engine, "Paused").ActiveSelf());
  canvas->ResumeGame();
  StepFrames(engine, 10);
  EXPECT_GT(engine.GetTime().time, frozen);
  EXPECT_FALSE(FindObject(engine, "Paused").ActiveSelf());
  canvas->SkipLevelAsTester();  // no scene after the last: it stays
  engine.Frame();
  EXPECT_EQ(engine.ActiveSceneIndex(), 11);
  FindComponent<CanvasScript>(engine, "Canvas")->TurnMenuAsTester();
  engine.Frame();
  EXPECT_EQ(engine.ActiveSceneIndex(), 0);
}

}  // namespace
}  // namespace lapdash::testing
