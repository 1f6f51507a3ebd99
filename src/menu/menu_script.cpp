#include "menu/menu_script.h"

#include <charconv>

#include "ads/ad_manager.h"
#include "cloud/cloud_seams.h"
#include "cloud/fb_database_manager.h"
#include "menu/progress.h"
#include "platform/audio/sound_cues.h"
#include "platform/audio/sound_system.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/log/log.h"
#include "platform/math/random.h"
#include "platform/reflect/kind_builder.h"
#include "platform/services/services.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_input_field.h"
#include "platform/ui/ui_text.h"

namespace lapdash {

MenuScript* MenuScript::Instance = nullptr;

namespace {

constexpr int kLeaguePrize = 1000;
// GetCoinReward pays nothing for a league number outside 1 to this.
constexpr int kLeagues = 5;  // leagues with a prize and a banner

void Show(SceneObject* object, bool shown) {
  if (object) object->SetActive(shown);
}

SceneObject* ChildObject(Transform& parent, const char* name) {
  Transform* child = parent.Find(name);
  return child ? &child->GetObject() : nullptr;
}

// Null both when the child is missing and when it lacks the component, so callers test one
// pointer.
template <typename T>
T* ChildComponent(Transform& parent, const char* name) {
  SceneObject* child = ChildObject(parent, name);
  return child ? child->GetComponent<T>() : nullptr;
}

void SetSprite(UiImage* image, const std::string& path) {
  if (image) image->SetSprite(path);
}

// Every button on the object and on its descendants that are active in the hierarchy.
void SetButtonsInteractable(Transform& root, bool interactable) {
  for (UiButton* button : root.GetObject().GetComponents<UiButton>())
    button->SetInteractable(interactable);
  // An inactive child is skipped with its whole subtree, so its buttons keep their state. The
  // root's own active state is not tested.
  for (Transform* child : root.Children()) {
    if (child->GetObject().ActiveSelf()) SetButtonsInteractable(*child, interactable);
  }
}

// A decimal object name; false when the name is not one.
bool ParseNumber(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  // Comparing last with end rejects trailing text: "12a" parses as 12 but stops before the "a".
  // The value may have been written even then, so callers must test the result first.
  const auto [last, error] = std::from_chars(text.data(), end, value);
  return !text.empty() && error == std::errc() && last == end;
}

}  // namespace

void MenuScript::Awake() {
  Instance = this;
  // The hook outlives no menu: it holds a Ref and tests it, so a coin update that arrives after
  // the menu is gone does nothing.
  CloudSeams::Of(GetEngine()).updateCoinUI = [menu = Ref<MenuScript>(this)](int coin) {
    if (menu) menu->UpdateCoinUI(coin);
  };
  PrefsStore* prefs = GetEngine().Prefs();
  // Seeds only a missing key, so a returning player's frontier is kept. It also restores level 1
  // on the next menu creation after ResetLevels.
  if (!progress::HasCurrentLevel(prefs)) progress::SetCurrentLevel(prefs, 1);
  CheckGooglePlayRating();
}

void MenuScript::Start() {
  SoundSystem::Of(GetEngine()).StartMusic(cue::kMenuMusic);
  PrefsStore* prefs = GetEngine().Prefs();
  if (UiInputField* nick = playerNick.Get())
    nick->SetText(progress::HasNick(prefs) ? progress::Nick(prefs) : std::string("Player"));
  if (UiText* coins = coinText.Get()) {
    FBDatabaseManager* records = FBDatabaseManager::Instance(GetEngine());
    coins->SetText(std::to_string(records ? records->UserData.coin : 0));
  }
}

void MenuScript::OnDestroy() {
  // If another menu has already taken over Instance, the hook is that menu's too, and clearing it
  // here would cut off its coin display.
  if (Instance == this) {
    Instance = nullptr;
    CloudSeams::Of(GetEngine()).updateCoinUI = nullptr;
  }
}

void MenuScript::Play() {
  Engine& engine = GetEngine();
  PrefsStore* prefs = engine.Prefs();
  if (UiInputField* nick = playerNick.Get()) progress::SetNick(prefs, nick->GetText());
  const int current = progress::CurrentLevel(prefs);
  const int scenes = engine.SceneCount();
  if (current < scenes) {
    // Without the key CurrentLevel reads 0, which is the menu's own scene index, so level scene 1
    // is opened instead. This happens when Play follows ResetLevels in the same menu.
    engine.LoadScene(progress::HasCurrentLevel(prefs) ? current : 1);
    return;
  }
  // Every level passed: a level scene drawn among those the scene list holds (indexes 1 up to
  // the count minus 1), by index, so the draw always names a scene that is there.
  if (scenes < 2) {
    LogError("Play: the scene list holds no level scene");
    return;
  }
  engine.LoadScene(engine.GetRandom().Range(1, scenes));
}

void MenuScript::ResetLevels() {
  progress::DeleteCurrentLevel(GetEngine().Prefs());
}

// Compares the frontier c with each entry's league number n, taken from its object name. For
// league 2, c of 20 or more is completed, 11 to 19 is current, and 10 or less is locked. Every
// branch sets pictures, title, lock and buttons, so the method can run again after progress
// changes without leftovers from the previous state.
void MenuScript::SetLeagueProperties() {
  AdManager::InsterstitialGoster();
  PrefsStore* prefs = GetEngine().Prefs();
  const int c = progress::CurrentLevel(prefs);
  for (std::size_t b = 0; b < leagueList.size(); ++b) {
    Transform* entry = leagueList[b].Get();
    if (!entry) continue;
    int n = 0;
    if (!ParseNumber(entry->GetObject().name, n)) {
      LogError("SetLeagueProperties: the league entry '" + entry->GetObject().name +
               "' is not named by its league number");
      continue;
    }
    // Pictures and the collected flag go by list position, while the state goes by the object
    // name. The entry at position b must therefore be named b + 1, or it would mix two leagues.
    const std::string position = std::to_string(b + 1);
    UiImage* banner = entry->GetObject().GetComponent<UiImage>();
    UiImage* episodes = ChildComponent<UiImage>(*entry, "Episodes");
    UiImage* rewardImage = ChildComponent<UiImage>(*entry, "Reward");
    UiButton* reward = ChildComponent<UiButton>(*entry, "Reward");
    SceneObject* title = ChildObject(*entry, "Title");
    SceneObject* lock = ChildObject(*entry, "lock");
    auto activePictures = [&] {
      SetSprite(banner, "YeniLig/Aktif/Lig-" + position);
      SetSprite(episodes, "YeniLig/Aktif/Episodes");
      SetSprite(rewardImage, "YeniLig/Aktif/CollectPrize");
    };
    if (c >= 10 * n) {  // completed
      Show(title, false);
      activePictures();
      Show(lock, false);
      // Enables the reward button along with the others, so the test for a collected prize has to
      // come after it.
      SetButtonsInteractable(*entry, true);
      if (progress::LeagueCollected(prefs, static_cast<int>(b + 1)) == 1 && reward)
        reward->SetInteractable(false);
    } else if (10 * n - c < 10) {  // current
      activePictures();
      Show(lock, false);
      Show(title, false);
      SetButtonsInteractable(*entry, true);
      // The prize waits for completion, so its button is switched off again after the call that
      // enabled them all.
      if (reward) reward->SetInteractable(false);
    } else {  // locked
      SetSprite(banner, "YeniLig/Pasif/Lig-1");
      SetSprite(episodes, "YeniLig/Pasif/Episodes");
      SetSprite(rewardImage, "YeniLig/Pasif/CollectPrize");
      Show(title, true);
      Show(lock, true);
      SetButtonsInteractable(*entry, false);
    }
  }
}

// Reuses one set of buttons for whichever league is opened, rewriting name, lock and picture each
// time. League 3 gives the numbers 21 (i = 0) to 30 (i = 9).
void MenuScript::LoadLeagueProperty(int league) {
  const int c = progress::CurrentLevel(GetEngine().Prefs());
  for (std::size_t i = 0; i < leagueLevelButtonsList.size(); ++i) {
    UiButton* button = leagueLevelButtonsList[i].Get();
    if (!button) continue;
    const int number = 10 * league - 9 + static_cast<int>(i);
    SceneObject& object = button->GetObject();
    object.name = std::to_string(number);
    // Uses number before the league 2 shift below. There the fourth button has number 14, the
    // scene index of level 15, so it unlocks at c = 14 although it is then named "15".
    button->SetInteractable(c >= number);
    if (UiImage* picture = object.GetComponent<UiImage>())
      picture->SetSprite("YeniLig/Bolumler/" + std::to_string(i + 1));
    // League 2 has no level 14: its buttons from the fourth on open one level higher.
    if (league == 2 && i > 2) object.name = std::to_string(number + 1);
    // In league 2 the tenth button would be named "21", a level of league 3, so it is hidden. The
    // other leagues must show it again because the buttons are shared.
    if (i == 9) object.SetActive(league != 2);
  }
}

// Relies on LoadLeagueProperty having named the button: "15" opens "N15".
void MenuScript::LoadLeagueScene(SceneObject* level) {
  if (!level) return;
  GetEngine().LoadScene("N" + level->name);
}

// The stored flag keeps the reward button disabled at the next SetLeagueProperties; the button is
// also disabled here so the screen changes without that refresh. The entry is found by its name
// under leagueListParent, not by its place in leagueList.
void MenuScript::GetCoinReward(int league) {
  progress::SetLeagueCollected(GetEngine().Prefs(), league, 1);
  const int amount = league >= 1 && league <= kLeagues ? kLeaguePrize : 0;
  if (Transform* parent = leagueListParent.Get()) {
    if (Transform* entry = parent->Find(std::to_string(league))) {
      if (UiButton* reward = ChildComponent<UiButton>(*entry, "Reward"))
        reward->SetInteractable(false);
    }
  }
  LogError("You get " + std::to_string(amount) + " Coins");
  if (FBDatabaseManager* records = FBDatabaseManager::Instance(GetEngine()))
    records->AddCoin(amount);
}

void MenuScript::HandleRewardedAd() {
  // Hands over a callback bound to this component, so the coins are added when the ad reports its
  // reward and not on the press.
  AdManager::RewardedReklamGoster(OdulOf(*this, &MenuScript::RewardedReklamGosterildi));
}

void MenuScript::RewardedReklamGosterildi(const std::string& type, double amount) {
  (void)type;
  // The cast drops the fraction: 10.9 pays 10 coins.
  const int coins = static_cast<int>(amount);
  Log("Ödül: " + std::to_string(coins));
  if (FBDatabaseManager* records = FBDatabaseManager::Instance(GetEngine()))
    records->AddCoin(coins);
}

void MenuScript::UpdateCoinUI(int coin) {
  if (UiText* coins = coinText.Get()) coins->SetText(std::to_string(coin));
}

void MenuScript::PlusIconClicked() {}

void MenuScript::ShopButtonPressed() {
  // A pending hide means the notice is already up, so a second press neither restarts nor extends
  // the two seconds. The name tested must stay the same as the one passed to Invoke.
  if (IsInvoking("DisableStorePanel")) return;
  Show(storeComingSoonPanel.Get(), true);
  Invoke("DisableStorePanel", 2.0f);
}

void MenuScript::DisableStorePanel() {
  Show(storeComingSoonPanel.Get(), false);
}

void MenuScript::HandleOptionsButton() {
  SceneObject* panel = optionsPanel.Get();
  if (!panel) return;
  // Holds the state before the toggle, so the tint below reads reversed: open being true means the
  // panel has just closed, and the image returns to full opacity. Opening it dims the image to
  // 0.6.
  const bool open = panel->ActiveSelf();
  panel->SetActive(!open);
  if (UiButton* button = optionsButton.Get()) {
    if (UiImage* image = button->GetObject().GetComponent<UiImage>())
      image->SetColor(open ? Color{1, 1, 1, 1} : Color{1, 1, 1, 0.6f});
  }
}

void MenuScript::HandleGooglePlayRateButton() {
  // Pressing the control is what counts as rated. The flag is set whether or not a page opens, and
  // CheckGooglePlayRating then returns early.
  progress::SetUserRatedUs(GetEngine().Prefs(), 1);
  Show(rateUsPanel.Get(), false);
  OpenInBrowser(GetEngine().GetServices().settings->storePageUrl, "the store page");
}

void MenuScript::CloseRateUsPanel() {
  Show(rateUsPanel.Get(), false);
}

void MenuScript::HandlePrivacyPolicyButton() {
  OpenInBrowser(GetEngine().GetServices().settings->privacyPolicyUrl, "the privacy policy");
}

// Stored counts of 0 and 1 become 1 and 2; a stored 2 makes 3, which shows the prompt and puts the
// count back to 0. Each call counts, so calling it more than once per menu brings the prompt
// sooner. With no preferences store the count never gets past 1 and the prompt stays away.
void MenuScript::CheckGooglePlayRating() {
  PrefsStore* prefs = GetEngine().Prefs();
  if (progress::UserRatedUs(prefs) != 0) return;
  const int times = progress::MenuActivatedTimes(prefs) + 1;
  progress::SetMenuActivatedTimes(prefs, times);
  if (times >= 3) {
    Show(rateUsPanel.Get(), true);
    progress::SetMenuActivatedTimes(prefs, 0);
  }
}

void MenuScript::OpenInBrowser(const std::string& url, const char* what) {
  if (url.empty()) {
    LogError(std::string("No address is set for ") + what + " (offline)");
    return;
  }
  // The null browser of headless runs opens nothing (it records the address).
  if (!GetEngine().GetServices().browser->Open(url))
    Log(std::string("No browser was opened on ") + what);
}

void MenuPanelSwitch::Awake() {
  if (UiButton* button = GetObject().GetComponent<UiButton>()) {
    // The Ref guards against a press that comes after this component is gone.
    button->AddOnPress([self = Ref<MenuPanelSwitch>(this)] {
      if (self) self->Switch();
    });
  }
}

// Hiding comes first, so an object in both lists ends up shown.
void MenuPanelSwitch::Switch() {
  for (const Ref<SceneObject>& object : hide)
    Show(object.Get(), false);
  for (const Ref<SceneObject>& object : show)
    Show(object.Get(), true);
}

// The strings are the names by which fields and operations are looked up, so renaming a member
// must leave its string alone. RewardedReklamGosterildi has no entry because it is passed directly
// as the ad's callback.
void RegisterMenuScriptKinds() {
  RegisterKind<MenuScript>("MenuScript")
      .Field("storeComingSoonPanel", &MenuScript::storeComingSoonPanel)
      .Field("coinText", &MenuScript::coinText)
      .Field("playerNick", &MenuScript::playerNick)
      .Field("leagueListParent", &MenuScript::leagueListParent)
      .Field("leagueList", &MenuScript::leagueList)
      .Field("leagueLevelButtonsList", &MenuScript::leagueLevelButtonsList)
      .Field("optionsButton", &MenuScript::optionsButton)
      .Field("optionsPanel", &MenuScript::optionsPanel)
      .Field("rateUsPanel", &MenuScript::rateUsPanel)
      .Operation("Play", &MenuScript::Play)
      .Operation("ResetLevels", &MenuScript::ResetLevels)
      .Operation("SetLeagueProperties", &MenuScript::SetLeagueProperties)
      .Operation("LoadLeagueProperty", &MenuScript::LoadLeagueProperty)
      .Operation("LoadLeagueScene", &MenuScript::LoadLeagueScene)
      .Operation("GetCoinReward", &MenuScript::GetCoinReward)
      .Operation("HandleRewardedAd", &MenuScript::HandleRewardedAd)
      .Operation("UpdateCoinUI", &MenuScript::UpdateCoinUI)
      .Operation("PlusIconClicked", &MenuScript::PlusIconClicked)
      .Operation("ShopButtonPressed", &MenuScript::ShopButtonPressed)
      .Operation("DisableStorePanel", &MenuScript::DisableStorePanel)
      .Operation("HandleOptionsButton", &MenuScript::HandleOptionsButton)
      .Operation("HandleGooglePlayRateButton", &MenuScript::HandleGooglePlayRateButton)
      .Operation("CloseRateUsPanel", &MenuScript::CloseRateUsPanel)
      .Operation("HandlePrivacyPolicyButton", &MenuScript::HandlePrivacyPolicyButton)
      .Operation("CheckGooglePlayRating", &MenuScript::CheckGooglePlayRating);
  RegisterKind<MenuPanelSwitch>("MenuPanelSwitch")
      .Field("show", &MenuPanelSwitch::show)
      .Field("hide", &MenuPanelSwitch::hide)
      .Operation("Switch", &MenuPanelSwitch::Switch);
}

}  // namespace lapdash
