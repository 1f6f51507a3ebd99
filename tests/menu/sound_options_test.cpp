// The menu's sound: its music, the options panel's mute and volume controls with the settings
// file they keep, the buttons' clicks and the coins of a prize.
#include <gtest/gtest.h>

#include "menu_fixture.h"
#include "platform/audio/audio_settings.h"
#include "support/error_lines.h"
#include "support/recording_sounds.h"

namespace lapdash::testing {
namespace {

class SoundOptionsTest : public ::testing::Test, public MenuFixture {
 protected:
  static constexpr const char* kPanel = "MenuCanvas/MainMenu/OptionsPanel/Sound";
  std::string Text(const std::string& path) { return Get<UiText>(path).text; }
  std::string MuteText() { return Text(std::string(kPanel) + "/Mute/Label"); }
  std::string VolumeText() { return Text(std::string(kPanel) + "/Volume"); }
  void PressControl(const char* name) { Press(std::string(kPanel) + "/" + name); }

  RecordingSounds sounds{engine};
};

TEST_F(SoundOptionsTest, TheMenuPlaysItsMusicAndEveryPressClicks) {
  OpenMenu();
  EXPECT_EQ(sounds.music, std::vector<std::string>{"music_menu"});
  EXPECT_TRUE(sounds.played.empty());
  Press("MenuCanvas/MainMenu/TopBar/Options");
  PressControl("VolumeUp");
  EXPECT_EQ(sounds.played, (std::vector<std::string>{"click", "click"}));
}

TEST_F(SoundOptionsTest, MuteAndVolumeChangeTheSoundShowTheValueAndAreKept) {
  const std::string path = (folder_.Path() / "audio.json").string();
  SoundSystem::Of(engine).UseSettingsFile(path);
  OpenMenu();
  Press("MenuCanvas/MainMenu/TopBar/Options");
  EXPECT_EQ(MuteText(), "Sound: on");
  EXPECT_EQ(VolumeText(), "Volume 80%");

  struct Row {
    const char* control;
    const char* mute;
    const char* volume;
    AudioSettings kept;
  };
  const Row rows[] = {
      {"Mute", "Sound: off", "Volume 80%", {80, true}},
      {"VolumeDown", "Sound: off", "Volume 70%", {70, true}},
      {"Mute", "Sound: on", "Volume 70%", {70, false}},
      {"VolumeUp", "Sound: on", "Volume 80%", {80, false}},
      {"VolumeUp", "Sound: on", "Volume 90%", {90, false}},
      {"VolumeUp", "Sound: on", "Volume 100%", {100, false}},
      {"VolumeUp", "Sound: on", "Volume 100%", {100, false}},  // the top stays
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.control) + " to " + row.volume);
    PressControl(row.control);
    EXPECT_EQ(MuteText(), row.mute);
    // The toggle is green while the sound is on, grey while off.
    const float green = Get<UiImage>(std::string(kPanel) + "/Mute").color.g;
    EXPECT_FLOAT_EQ(green, row.kept.muted ? 0.58f : 0.80f);
    EXPECT_EQ(VolumeText(), row.volume);
    EXPECT_EQ(sounds.volume, row.kept.volume);
    EXPECT_EQ(sounds.muted, row.kept.muted);
    EXPECT_EQ(LoadAudioSettings(path), row.kept);
  }
  for (int i = 0; i < 12; ++i)
    PressControl("VolumeDown");
  EXPECT_EQ(VolumeText(), "Volume 0%");
  EXPECT_EQ(SoundSystem::Of(engine).Volume(), 0);

  // A new menu shows what was kept.
  OpenMenu();
  Press("MenuCanvas/MainMenu/TopBar/Options");
  EXPECT_EQ(VolumeText(), "Volume 0%");
  EXPECT_EQ(MuteText(), "Sound: on");
}

TEST_F(SoundOptionsTest, APrizesCoinsAreHeard) {
  prefs.SetInt("CurrentLevel", 30);
  OpenMenu();
  Press("MenuCanvas/MainMenu/Home/LeaguesButton");
  ErrorLines errors;  // the prize's announcement is an error line
  sounds.played.clear();
  Press(Entry(3) + "/Reward");
  EXPECT_EQ(sounds.Effects(), std::vector<std::string>{"coins"});
  // No coins, no sound.
  sounds.played.clear();
  Menu().GetCoinReward(6);
  EXPECT_TRUE(sounds.Effects().empty());
}

}  // namespace
}  // namespace lapdash::testing
