// MenuScript: the main menu of the menu scene (scene index 0). The nickname field and the play
// button, the league list with its locked, current and completed leagues and their one-time
// coin prizes, the level buttons of a league, the coin display, the coin video, the rating
// prompt, the options panel, the shop notice and the privacy policy link. Apart from its
// creation and first-frame steps and UpdateCoinUI, every operation is bound to a control.
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace lapdash {

class SceneObject;
class Transform;
class UiButton;
class UiInputField;
class UiText;

class MenuScript : public Component {
 public:
  // The menu of the scene that runs; the records component shows coin totals through it.
  static MenuScript* Instance;

  Ref<SceneObject> storeComingSoonPanel;   // the notice that the shop is coming soon
  Ref<UiText> coinText;                    // the coin total
  Ref<UiInputField> playerNick;            // the nickname field
  Ref<Transform> leagueListParent;         // its children are the entries, named "1", "2", ...
  std::vector<Ref<Transform>> leagueList;  // position b holds league b + 1
  std::vector<Ref<UiButton>> leagueLevelButtonsList;  // the ten level buttons on show
  Ref<UiButton> optionsButton;                        // its tint shows whether the panel is open
  Ref<SceneObject> optionsPanel;
  Ref<SceneObject> rateUsPanel;  // the rating prompt

  // Instance; "CurrentLevel" = 1 on a fresh install; the rating prompt's count.
  void Awake() override;
  // The stored nickname (or "Player") and the coin total held now.
  void Start() override;
  void OnDestroy() override;

  // Stores the nickname and opens the frontier level (a level drawn among the level scenes
  // once every level is passed).
  void Play();
  // Deletes "CurrentLevel".
  void ResetLevels();
  // Shows an interstitial and sets every league entry's state: locked, current or completed.
  void SetLeagueProperties();
  // Names, locks and shows the level buttons of a league.
  void LoadLeagueProperty(int league);
  // Opens the level named "N" + the level button's object name.
  void LoadLeagueScene(SceneObject* level);
  // Collects a league's prize: its key, its disabled control, 1000 coins (leagues 1 to 5).
  void GetCoinReward(int league);
  // Shows a rewarded video that pays coins.
  void HandleRewardedAd();
  // The coin video's reward: adds its amount of coins.
  void RewardedReklamGosterildi(const std::string& type, double amount);
  // Shows a coin total.
  void UpdateCoinUI(int coin);
  // The coin display's plus icon: nothing yet.
  void PlusIconClicked();
  // Shows the shop's coming-soon notice for 2 s (presses meanwhile change nothing).
  void ShopButtonPressed();
  // Hides the shop notice (a delayed call).
  void DisableStorePanel();
  // Opens or closes the options panel; the options button's tint follows.
  void HandleOptionsButton();
  // The rating prompt's rate control: never ask again, open the store page.
  void HandleGooglePlayRateButton();
  // Closes the rating prompt without rating (it comes again three menus later).
  void CloseRateUsPanel();
  // Opens the privacy policy page.
  void HandlePrivacyPolicyButton();
  // Shows the rating prompt on every third creation of the menu until the player rated.
  void CheckGooglePlayRating();

 private:
  void OpenInBrowser(const std::string& url, const char* what);
};

// Shows and hides panels when the button on its object is pressed (after the button's own
// bound operation), so one control can both run a menu operation and change the screen.
class MenuPanelSwitch : public Component {
 public:
  std::vector<Ref<SceneObject>> show;
  std::vector<Ref<SceneObject>> hide;

  void Awake() override;
  // Hides hide, then shows show.
  void Switch();
};

void RegisterMenuScriptKinds();

}  // namespace lapdash
