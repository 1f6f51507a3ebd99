/*
 * Checks how a scene index becomes a level number, league and scene name, and how saved progress
 * is kept in a preferences file. The scene mapping is a plain table walk. The saved values are
 * written through one store, flushed, and read back through a second store on the same path; a
 * null store is also passed in its place.
 */
#include "menu/progress.h"

#include <gtest/gtest.h>

#include "platform/prefs/prefs_store.h"
#include "support/temp_folder.h"

namespace lapdash {
namespace {

struct LevelRow {
  int sceneIndex;
  int levelNumber;
  int league;
  const char* sceneName;  // empty for the menu scene
};

// Every edge of the numbering: the menu, the league bounds and the missing level 14.
TEST(LevelNumbering, ScenesMapToLevelsLeaguesAndNames) {
  // Scene and level agree up to 13; from scene 14 on the level is one higher, so scene 49 is level
  // 50. Leagues are tens of levels: 21 to 30 is league 3. Level 51 has a name but league 0.
  const LevelRow rows[] = {
      {0, 0, 0, ""},      {1, 1, 1, "N1"},    {10, 10, 1, "N10"}, {11, 11, 2, "N11"},
      {13, 13, 2, "N13"}, {14, 15, 2, "N15"}, {19, 20, 2, "N20"}, {20, 21, 3, "N21"},
      {29, 30, 3, "N30"}, {30, 31, 4, "N31"}, {39, 40, 4, "N40"}, {40, 41, 5, "N41"},
      {49, 50, 5, "N50"}, {50, 51, 0, "N51"}, {-1, 0, 0, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sceneIndex);
    const int level = progress::LevelNumberOfScene(row.sceneIndex);
    EXPECT_EQ(level, row.levelNumber);
    EXPECT_EQ(progress::LeagueOfLevel(level), row.league);
    if (level > 0) {
      EXPECT_EQ(progress::LevelSceneName(level), row.sceneName);
    }
  }
}

TEST(ProgressKeys, AbsentValuesAndRoundTripThroughTheFile) {
  testing::TempFolder folder("menu_progress");
  const std::string path = (folder.Path() / "prefs.json").string();
  {
    PrefsStore prefs(path);
    prefs.Load();
    EXPECT_EQ(progress::CurrentLevel(&prefs), 0);
    EXPECT_EQ(progress::PlayedCurrentLevel(&prefs), 0);
    EXPECT_EQ(progress::Nick(&prefs), "");
    progress::SetCurrentLevel(&prefs, 4);
    progress::SetPlayedCurrentLevel(&prefs, 2);
    prefs.SetString(progress::kNick, "Ada Lovelace");
    progress::Flush(&prefs);
    EXPECT_FALSE(prefs.HasUnflushedChanges());
  }
  // A fresh store on the same path, so these values can only have come from the file.
  PrefsStore again(path);
  again.Load();
  EXPECT_EQ(progress::CurrentLevel(&again), 4);
  EXPECT_EQ(progress::PlayedCurrentLevel(&again), 2);
  EXPECT_EQ(progress::Nick(&again), "Ada Lovelace");
  EXPECT_EQ(progress::LeagueCollectedKey(3), "League3Collected");
}

TEST(ProgressKeys, NoStoreReadsAbsentValuesAndIgnoresWrites) {
  progress::SetCurrentLevel(nullptr, 3);
  progress::Flush(nullptr);
  EXPECT_EQ(progress::CurrentLevel(nullptr), 0);
  EXPECT_EQ(progress::Nick(nullptr), "");
}

}  // namespace
}  // namespace lapdash
