// MenuScript in the real menu scene, offline: the fresh install, the league states, league 2's
// nine level buttons, the league prize's key and control, the rating prompt's rhythm, the shop
// notice, the options toggle, the level reset, play (once every level is passed too), the
// browser addresses, and the scene file's bindings.
#include <gtest/gtest.h>

#include <set>

#include "menu/progress.h"
#include "menu_fixture.h"
#include "platform/reflect/type_info.h"
#include "support/error_lines.h"
#include "support/log_lines.h"

namespace lapdash::testing {
namespace {

// Each test gets a newly built fixture, so the preferences, the browser's record and the engine
// start empty every time. The menu is not opened by the constructor: a test that needs stored
// values sets them first and then calls OpenMenu, since opening the menu reads them and writes a
// missing CurrentLevel.
class MenuScriptTest : public ::testing::Test, public MenuFixture {};

// What an entry looks like on screen, not what is stored: StateOf derives it from sprites and
// controls alone.
enum class League { Locked, Current, Completed };

// Turns a state into text so that a failed EXPECT_STREQ prints a word instead of an enum's raw
// bytes. The return after the switch covers a value outside the three states.
const char* Name(League state) {
  switch (state) {
    case League::Locked:
      return "locked";
    case League::Current:
      return "current";
    case League::Completed:
      return "completed";
  }
  return "?";
}

// The state an entry shows, from its pictures, signs and controls; fails on a mixed entry.
League StateOf(MenuScriptTest& t, int n) {
  // The paths of the entry's parts are built from its own path, so one reader serves all five
  // leagues.
  const std::string entry = t.Entry(n);
  const std::string banner = t.Get<UiImage>(entry).Sprite();
  // ActiveSelf reads the object's own flag, so the result does not depend on whether the panel
  // above it is open.
  const bool lockShown = t.Object(entry + "/lock").ActiveSelf();
  const bool titleShown = t.Object(entry + "/Title").ActiveSelf();
  const bool episodes = t.Get<UiButton>(entry + "/Episodes").IsInteractable();
  const bool reward = t.Get<UiButton>(entry + "/Reward").IsInteractable();
  // All locked leagues share the one passive banner numbered 1, whatever n is. The active banners
  // carry the league's own number, so league 1's two looks still differ by folder.
  if (banner == "YeniLig/Pasif/Lig-1") {
    EXPECT_TRUE(lockShown && titleShown && !episodes && !reward) << entry;
    EXPECT_EQ(t.Get<UiImage>(entry + "/Episodes").Sprite(), "YeniLig/Pasif/Episodes");
    EXPECT_EQ(t.Get<UiImage>(entry + "/Reward").Sprite(), "YeniLig/Pasif/CollectPrize");
    return League::Locked;
  }
  EXPECT_EQ(banner, "YeniLig/Aktif/Lig-" + std::to_string(n));
  EXPECT_EQ(t.Get<UiImage>(entry + "/Episodes").Sprite(), "YeniLig/Aktif/Episodes");
  EXPECT_EQ(t.Get<UiImage>(entry + "/Reward").Sprite(), "YeniLig/Aktif/CollectPrize");
  EXPECT_TRUE(!lockShown && !titleShown && episodes) << entry;
  // Only the prize control tells completed from current. A league whose prize was already
  // collected therefore reads as Current here, and tests of that case must look at the controls
  // directly.
  return reward ? League::Completed : League::Current;
}

TEST_F(MenuScriptTest, AFreshInstallStartsAtLevelOneOfLeagueOne) {
  OpenMenu();
  // The fallback of -1 tells a key that was never written from a stored 1: opening the menu has to
  // write it.
  EXPECT_EQ(prefs.GetInt("CurrentLevel", -1), 1);
  EXPECT_EQ(Get<UiInputField>("MenuCanvas/MainMenu/Home/Nick").GetText(), "Player");
  EXPECT_EQ(Get<UiText>("MenuCanvas/MainMenu/TopBar/Coins/CoinText").GetText(), "0");
  EXPECT_FALSE(Shown("MenuCanvas/LeaguePanel"));

  Press("MenuCanvas/MainMenu/Home/LeaguesButton");
  EXPECT_TRUE(Shown("MenuCanvas/LeaguePanel"));
  EXPECT_EQ(StateOf(*this, 1), League::Current);
  for (int n = 2; n <= 5; ++n)
    EXPECT_EQ(StateOf(*this, n), League::Locked) << n;

  Press(Entry(1) + "/Episodes");
  EXPECT_TRUE(Shown("MenuCanvas/LevelPanel"));
  EXPECT_FALSE(Shown("MenuCanvas/LeaguePanel"));
  const auto& buttons = Menu().leagueLevelButtonsList;
  // Fatal, because the loop below indexes the list up to 9.
  ASSERT_EQ(buttons.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    UiButton& button = *buttons[i].Get();
    EXPECT_EQ(button.GetObject().name, std::to_string(i + 1));
    // With level 1 stored only the first button is enabled, as the others lie past the player's
    // progress.
    EXPECT_EQ(button.IsInteractable(), i == 0) << "level " << i + 1;
    EXPECT_EQ(button.GetObject().GetComponent<UiImage>()->Sprite(),
              "YeniLig/Bolumler/" + std::to_string(i + 1));
  }
  Press("MenuCanvas/LevelPanel/Card/Back");
  EXPECT_TRUE(Shown("MenuCanvas/LeaguePanel"));
  Press("MenuCanvas/LeaguePanel/Card/Back");
  EXPECT_FALSE(Shown("MenuCanvas/LeaguePanel"));
}

// Pins both edges of a league: it completes at its tenth level, but the next one opens one level
// later. At 20, leagues 1 and 2 are completed and league 3 is still locked; at 21 league 3 becomes
// current. The row with 0 stands for no level at all, where even league 1 is locked.
TEST_F(MenuScriptTest, LeagueStatesFollowTheCurrentLevelAndTheCollectedPrizes) {
  struct Row {
    int current;
    League l1, l2, l3;
  };
  const Row rows[] = {
      {0, League::Locked, League::Locked, League::Locked},
      {1, League::Current, League::Locked, League::Locked},
      {9, League::Current, League::Locked, League::Locked},
      {10, League::Completed, League::Locked, League::Locked},
      {11, League::Completed, League::Current, League::Locked},
      {19, League::Completed, League::Current, League::Locked},
      {20, League::Completed, League::Completed, League::Locked},
      {21, League::Completed, League::Completed, League::Current},
      {29, League::Completed, League::Completed, League::Current},
  };
  // The menu is opened once, before the rows, because opening would replace a missing level;
  // afterwards each SetLeagueProperties call reads the stored number anew.
  OpenMenu();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.current);
    prefs.SetInt("CurrentLevel", row.current);
    Menu().SetLeagueProperties();
    EXPECT_STREQ(Name(StateOf(*this, 1)), Name(row.l1));
    EXPECT_STREQ(Name(StateOf(*this, 2)), Name(row.l2));
    EXPECT_STREQ(Name(StateOf(*this, 3)), Name(row.l3));
    EXPECT_EQ(StateOf(*this, 5), League::Locked);
  }
  // A collected prize stays collected: completed, with its prize control off.
  prefs.SetInt("CurrentLevel", 20);
  // Level 20 completes leagues 1 and 2, but only league 1 has its prize key, so the two prize
  // controls must differ. StateOf is not used because it would report league 1 as Current.
  prefs.SetInt("League1Collected", 1);
  Menu().SetLeagueProperties();
  EXPECT_FALSE(Get<UiButton>(Entry(1) + "/Reward").IsInteractable());
  EXPECT_TRUE(Get<UiButton>(Entry(1) + "/Episodes").IsInteractable());
  EXPECT_TRUE(Get<UiButton>(Entry(2) + "/Reward").IsInteractable());
}

// League 2 has no level 14, so from the fourth button on the names run one ahead of the position:
// index 3 is named 15, index 8 is named 20.
TEST_F(MenuScriptTest, LeagueTwoHasNineButtonsNamedPastTheMissingLevel) {
  prefs.SetInt("CurrentLevel", 14);
  OpenMenu();
  Press("MenuCanvas/MainMenu/Home/LeaguesButton");
  Press(Entry(2) + "/Episodes");
  const auto& buttons = Menu().leagueLevelButtonsList;
  const char* names[] = {"11", "12", "13", "15", "16", "17", "18", "19", "20"};
  for (int i = 0; i < 9; ++i) {
    SceneObject& object = buttons[i].Get()->GetObject();
    EXPECT_EQ(object.name, names[i]);
    EXPECT_TRUE(object.ActiveSelf());
    // The stored level counts positions, not names: 14 less the 10 levels of league 1 enables four
    // buttons, 11, 12, 13 and 15.
    EXPECT_EQ(buttons[i].Get()->IsInteractable(), i < 4) << names[i];
  }
  EXPECT_FALSE(buttons[9].Get()->GetObject().ActiveSelf()) << "league 2 hides its tenth";

  // The button named 15 opens the level scene N15; league 3 shows the tenth button again.
  buttons[3].Get()->Press();
  // The press has only asked for the scene; the menu stands until the next frame, so its buttons
  // can still be relabelled and read here. League 3 has all ten levels, so the tenth button is 20
  // + 10.
  Menu().LoadLeagueProperty(3);
  EXPECT_TRUE(buttons[9].Get()->GetObject().ActiveSelf());
  EXPECT_EQ(buttons[9].Get()->GetObject().name, "30");
  engine.Frame();
  // The scene is found by name, not by number: N15 sits at index 4 of the list, after Menu, N1, N2
  // and N3.
  EXPECT_EQ(engine.ActiveSceneIndex(), 4);
  EXPECT_NE(engine.FindObject("LevelN15"), nullptr);
}

TEST_F(MenuScriptTest, CollectingAPrizeWritesItsKeyAndDisablesItsControl) {
  prefs.SetInt("CurrentLevel", 30);
  OpenMenu();
  Press("MenuCanvas/MainMenu/Home/LeaguesButton");
  // Level 30 is the last of league 3, so its prize must be on offer before the press can prove
  // anything.
  ASSERT_TRUE(Get<UiButton>(Entry(3) + "/Reward").IsInteractable());
  ErrorLines errors;
  Press(Entry(3) + "/Reward");
  EXPECT_EQ(prefs.GetInt("League3Collected", 0), 1);
  EXPECT_FALSE(Get<UiButton>(Entry(3) + "/Reward").IsInteractable());
  // Collecting one league's prize must leave the others on offer, as each has its own key.
  EXPECT_TRUE(Get<UiButton>(Entry(2) + "/Reward").IsInteractable());
  ASSERT_FALSE(errors.lines.empty());
  EXPECT_EQ(errors.lines.front(), "You get 1000 Coins");

  // Cleared so that front() below is the line of the next call. In both checks only the first line
  // is compared; further error lines may follow it.
  errors.lines.clear();
  // No entry of the menu stands for league 6, so the operation is called directly. It still writes
  // its key, with a prize of 0 coins.
  Menu().GetCoinReward(6);
  EXPECT_EQ(prefs.GetInt("League6Collected", 0), 1);
  ASSERT_FALSE(errors.lines.empty());
  EXPECT_EQ(errors.lines.front(), "You get 0 Coins");
}

// The count lives in the preferences and so survives each rebuilding of the menu. It wraps at
// three: creations 1, 2 and 3 store 1, 2 and 0, and the prompt shows whenever it returns to 0.
TEST_F(MenuScriptTest, TheRatingPromptComesOnEveryThirdMenuUntilRated) {
  for (int creation = 1; creation <= 7; ++creation) {
    OpenMenu();
    EXPECT_EQ(Shown("MenuCanvas/RateUsPanel"), creation % 3 == 0) << "creation " << creation;
    EXPECT_EQ(prefs.GetInt("MenuActivatedTimes", -1), creation % 3);
    // Dismissing must leave no trace of a rating, otherwise the prompt expected at creation 6
    // would not come.
    if (creation == 3) {
      Press("MenuCanvas/RateUsPanel/Card/NotNow");  // closed without rating
      EXPECT_FALSE(Shown("MenuCanvas/RateUsPanel"));
      EXPECT_FALSE(prefs.HasKey("UserRatedUs"));
      EXPECT_TRUE(browser.Asked().empty());
    }
  }
  // The loop ended at creation 7 with a count of 1; two more bring it back to 0 and the prompt up.
  OpenMenu();
  OpenMenu();  // the ninth creation
  ASSERT_TRUE(Shown("MenuCanvas/RateUsPanel"));
  Press("MenuCanvas/RateUsPanel/Card/Rate");
  EXPECT_EQ(prefs.GetInt("UserRatedUs", 0), 1);
  EXPECT_FALSE(Shown("MenuCanvas/RateUsPanel"));
  EXPECT_EQ(browser.Asked(), std::vector<std::string>{"https://store.example.org/lapdash"});
  // Three creations span a whole cycle, so a prompt that was still active would show in one of
  // them.
  for (int creation = 0; creation < 3; ++creation) {
    OpenMenu();
    EXPECT_FALSE(Shown("MenuCanvas/RateUsPanel"));
  }
  EXPECT_EQ(prefs.GetInt("MenuActivatedTimes", -1), 0) << "no longer counted";
}

// The engine steps 1/60 s a frame, so two seconds are 120 frames. The checks stand at 117 and 123
// frames after the first press, leaving a margin of three on either side for rounding and for the
// frame in which the notice is hidden.
TEST_F(MenuScriptTest, TheShopNoticeShowsTwoSecondsFromTheFirstPress) {
  OpenMenu();
  const std::string notice = "MenuCanvas/MainMenu/StoreComingSoon";
  EXPECT_FALSE(Shown(notice));
  Press("MenuCanvas/MainMenu/TopBar/Shop");
  EXPECT_TRUE(Shown(notice));
  StepFrames(engine, 30);  // 0.5 s
  Press("MenuCanvas/MainMenu/TopBar/Shop");
  StepFrames(engine, 30);  // 1 s
  Press("MenuCanvas/MainMenu/TopBar/Shop");
  StepFrames(engine, 57);  // 1.95 s after the first press
  EXPECT_TRUE(Shown(notice));
  StepFrames(engine, 6);  // 2.05 s: gone, not extended by the later presses
  EXPECT_FALSE(Shown(notice));
  // Two more seconds without a press: had the presses at 0.5 s and 1 s been queued, their notice
  // would show now.
  StepFrames(engine, 120);
  EXPECT_FALSE(Shown(notice)) << "the later presses did not repeat it";
  Press("MenuCanvas/MainMenu/TopBar/Shop");
  EXPECT_TRUE(Shown(notice)) << "a press after the notice shows it again";
}

TEST_F(MenuScriptTest, TheOptionsToggleTintsItsButton) {
  OpenMenu();
  const std::string panel = "MenuCanvas/MainMenu/OptionsPanel";
  // The reference stays valid for the whole test because the menu is not opened again.
  UiImage& tint = Get<UiImage>("MenuCanvas/MainMenu/TopBar/Options");
  EXPECT_FALSE(Shown(panel));
  Press("MenuCanvas/MainMenu/TopBar/Options");
  EXPECT_TRUE(Shown(panel));
  EXPECT_EQ(tint.GetColor(), (Color{1, 1, 1, 0.6f}));
  Press("MenuCanvas/MainMenu/TopBar/Options");
  EXPECT_FALSE(Shown(panel));
  EXPECT_EQ(tint.GetColor(), (Color{1, 1, 1, 1}));
}

TEST_F(MenuScriptTest, ResetLevelsDeletesOnlyTheCurrentLevel) {
  prefs.SetInt("CurrentLevel", 25);
  prefs.SetInt("PlayedCurrentLevel", 2);
  prefs.SetString("Nick", "Ada");
  prefs.SetInt("League1Collected", 1);
  prefs.SetInt("UserRatedUs", 1);
  OpenMenu();
  Press("MenuCanvas/MainMenu/TopBar/Options");
  Press("MenuCanvas/MainMenu/OptionsPanel/ResetLevels");
  // Asks for the key itself, since a value read with a fallback could not tell a deleted key from
  // a stored one.
  EXPECT_FALSE(prefs.HasKey("CurrentLevel"));
  EXPECT_EQ(prefs.GetInt("PlayedCurrentLevel", 0), 2);
  EXPECT_EQ(prefs.GetString("Nick", ""), "Ada");
  EXPECT_EQ(prefs.GetInt("League1Collected", 0), 1);
  EXPECT_EQ(prefs.GetInt("UserRatedUs", 0), 1);
  // A missing level reads as 0, so every league locks, league 1 included. Refreshing the leagues
  // does not write the level back; opening the menu does.
  Menu().SetLeagueProperties();
  for (int n = 1; n <= 5; ++n)
    EXPECT_EQ(StateOf(*this, n), League::Locked) << n;
  Press("MenuCanvas/MainMenu/Home/Play");
  engine.Frame();
  EXPECT_EQ(engine.ActiveSceneIndex(), 1) << "play opens scene 1 until the menu writes again";
}

TEST_F(MenuScriptTest, PlayStoresTheNameAndOpensTheFrontierLevel) {
  prefs.SetInt("CurrentLevel", 3);
  OpenMenu();
  Get<UiInputField>("MenuCanvas/MainMenu/Home/Nick").SetText("Ada");
  Press("MenuCanvas/MainMenu/Home/Play");
  // The scene change asked for by Play takes effect during this frame.
  engine.Frame();
  EXPECT_EQ(prefs.GetString("Nick", ""), "Ada");
  EXPECT_EQ(engine.ActiveSceneIndex(), 3);
  // A rebuilt menu must fill the field from the stored name, as the one that was typed into is
  // gone.
  OpenMenu();
  EXPECT_EQ(Get<UiInputField>("MenuCanvas/MainMenu/Home/Nick").GetText(), "Ada");
}

// Once every level is passed, play draws among the level scenes the list holds: it always
// opens a level, never the menu, and in time every one of them.
TEST_F(MenuScriptTest, PlayAfterTheLastLevelAlwaysOpensALevelOfTheList) {
  // Five scenes make 4 the last valid index, so a stored 5 lies just past the last level.
  prefs.SetInt("CurrentLevel", engine.SceneCount());
  std::set<int> opened;
  // Each round reopens the menu because playing replaced it. If the draw is even, a given level is
  // missed in all 40 rounds with a chance of 0.75^40, about 1 in 100,000.
  for (int round = 0; round < 40; ++round) {
    OpenMenu();
    Press("MenuCanvas/MainMenu/Home/Play");
    engine.Frame();
    const int index = engine.ActiveSceneIndex();
    ASSERT_GE(index, 1) << "round " << round;
    ASSERT_LT(index, engine.SceneCount());
    opened.insert(index);
  }
  EXPECT_EQ(opened, (std::set<int>{1, 2, 3, 4}));
}

TEST_F(MenuScriptTest, TheLinksOpenTheirAddressesInTheBrowser) {
  OpenMenu();
  Press("MenuCanvas/MainMenu/TopBar/Options");
  Press("MenuCanvas/MainMenu/OptionsPanel/PrivacyPolicy");
  EXPECT_EQ(browser.Asked(), std::vector<std::string>{"https://lapdash.example.org/privacy"});

  // Offline there is no address: one error line, nothing opened.
  settings.privacyPolicyUrl.clear();
  // The services hold a pointer to the settings, so the address cleared above is gone for the open
  // menu too, without reloading it.
  ErrorLines errors;
  Press("MenuCanvas/MainMenu/OptionsPanel/PrivacyPolicy");
  // Still the one address from the first press.
  EXPECT_EQ(browser.Asked().size(), 1u);
  EXPECT_EQ(errors.lines,
            std::vector<std::string>{"No address is set for the privacy policy (offline)"});
}

// Every control of the scene file reaches an operation its target has, with the argument the
// operation takes; the menu's controls are bound as the menu expects.
TEST_F(MenuScriptTest, TheSceneFileLoadsAndEveryControlIsBound) {
  ASSERT_FALSE(CheckSceneFile(kMenuScene).has_value()) << *CheckSceneFile(kMenuScene);
  OpenMenu();
  int bound = 0;
  for (const auto& object : engine.Objects()) {
    for (UiButton* button : object->GetComponents<UiButton>()) {
      const UiBinding& binding = button->onPress;
      if (!binding.IsSet()) continue;
      ++bound;
      Component* target = binding.target->GetComponent(binding.component);
      ASSERT_NE(target, nullptr) << object->name << " -> " << binding.component;
      EXPECT_NE(target->Type()->FindOperation(binding.operation), nullptr)
          << object->name << " -> " << binding.operation;
    }
  }
  EXPECT_GT(bound, 30);

  struct Control {
    std::string path;
    std::string operation;
    int number;
  };
  std::vector<Control> controls = {
      {"MenuCanvas/MainMenu/Home/Play", "Play", 0},
      {"MenuCanvas/MainMenu/Home/LeaguesButton", "SetLeagueProperties", 0},
      {"MenuCanvas/MainMenu/Home/DailyReward", "HandleGetDailyReward", 0},
      {"MenuCanvas/MainMenu/Home/CoinVideo", "HandleRewardedAd", 0},
      {"MenuCanvas/MainMenu/TopBar/Coins/Plus", "PlusIconClicked", 0},
      {"MenuCanvas/MainMenu/TopBar/Shop", "ShopButtonPressed", 0},
      {"MenuCanvas/MainMenu/TopBar/Options", "HandleOptionsButton", 0},
      {"MenuCanvas/MainMenu/OptionsPanel/PrivacyPolicy", "HandlePrivacyPolicyButton", 0},
      {"MenuCanvas/MainMenu/OptionsPanel/ResetLevels", "ResetLevels", 0},
      {"MenuCanvas/MainMenu/OptionsPanel/Sound/Mute", "ToggleMute", 0},
      {"MenuCanvas/MainMenu/OptionsPanel/Sound/VolumeDown", "VolumeDown", 0},
      {"MenuCanvas/MainMenu/OptionsPanel/Sound/VolumeUp", "VolumeUp", 0},
      {"MenuCanvas/RateUsPanel/Card/Rate", "HandleGooglePlayRateButton", 0},
      {"MenuCanvas/RateUsPanel/Card/NotNow", "CloseRateUsPanel", 0},
  };
  for (int n = 1; n <= 5; ++n) {
    controls.push_back({Entry(n) + "/Episodes", "LoadLeagueProperty", n});
    controls.push_back({Entry(n) + "/Reward", "GetCoinReward", n});
  }
  for (const Control& control : controls) {
    const UiBinding& binding = Get<UiButton>(control.path).onPress;
    EXPECT_EQ(binding.operation, control.operation) << control.path;
    if (control.number != 0) {
      EXPECT_EQ(binding.intArgument, control.number) << control.path;
    }
  }
  for (int i = 1; i <= 10; ++i) {
    const std::string path = "MenuCanvas/LevelPanel/Card/Levels/" + std::to_string(i);
    const UiBinding& binding = Get<UiButton>(path).onPress;
    EXPECT_EQ(binding.operation, "LoadLeagueScene");
    EXPECT_EQ(binding.objectArgument, &Object(path)) << "its own object";
  }
  EXPECT_EQ(engine.FindObject("DateManager")->GetComponent<DateManager>(),
            DateManager::GetSingleton(engine));
}

}  // namespace
}  // namespace lapdash::testing
