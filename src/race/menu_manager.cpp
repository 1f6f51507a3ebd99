#include "race/menu_manager.h"

#include "ads/ad_manager.h"
#include "menu/progress.h"
#include "platform/audio/sound_cues.h"
#include "platform/audio/sound_system.h"
#include "platform/core/engine.h"
#include "platform/reflect/kind_builder.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_text.h"
#include "race/canvas_script.h"
#include "race/rank_manager.h"

namespace lapdash {

MenuManager* MenuManager::singleton = nullptr;

namespace {

const Color kGreen{0.0f, 1.0f, 0.0f, 1.0f};
const Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// The picture of stage n (1 to 3), completed or open.
std::string StagePicture(int n, bool completed) {
  return std::string("Bolumler/Lig 1/") + (completed ? "Tamamlanmis/" : "Tamamlanmamis/") +
         std::to_string(n);
}

// A missing parent, child or component comes out as null, which the later null checks pass over,
// so a panel lacking some parts is filled as far as it goes.
template <typename T>
T* ChildOf(SceneObject* parent, const char* name) {
  if (!parent) return nullptr;
  Transform* child = parent->GetTransform().Find(name);
  return child ? child->GetObject().GetComponent<T>() : nullptr;
}

void Show(SceneObject* object, bool shown) {
  if (object) object->SetActive(shown);
}

// Switches the component's whole object. A SceneObject pointer fits both overloads equally well,
// and the language then prefers the plain function above.
template <typename T>
void Show(T* component, bool shown) {
  if (component) component->GetObject().SetActive(shown);
}

}  // namespace

void MenuManager::Start() {
  PrefsStore* prefs = GetEngine().Prefs();
  if (progress::CurrentLevel(prefs) == 0) {
    progress::SetCurrentLevel(prefs, 1);
    progress::Flush(prefs);
  }
}

void MenuManager::OnDestroy() {
  if (singleton == this) singleton = nullptr;
}

void MenuManager::GameOver() {
  Engine& engine = GetEngine();
  PrefsStore* prefs = engine.Prefs();
  SceneObject* stage = nullptr;
  if (SceneObject* panel = endGamePanel.Get()) {
    if (Transform* found = panel->GetTransform().Find("Stage")) stage = &found->GetObject();
  }
  UiImage* transition1 = ChildOf<UiImage>(stage, "Transition1");
  UiImage* transition2 = ChildOf<UiImage>(stage, "Transition2");
  UiImage* stage1 = ChildOf<UiImage>(stage, "1");
  UiImage* stage2 = ChildOf<UiImage>(stage, "2");
  UiImage* stage3 = ChildOf<UiImage>(stage, "3");
  UiText* status = ChildOf<UiText>(stage, "Status");
  raceOver = true;
  lastWasFailed = false;
  std::string first;
  if (RankManager* ranks = engine.FindComponent<RankManager>(); ranks && !ranks->rankText.empty()) {
    if (UiText* label = ranks->rankText.front().Get()) first = label->text;
  }
  if (first == progress::Nick(prefs)) {
    SoundSystem::Of(engine).Play(cue::kWin);
    CheckCurrentLevelPlayed();
  } else {
    SoundSystem::Of(engine).Play(cue::kLose);
    lastWasFailed = true;
    oldPlayedCurrentLevel = progress::PlayedCurrentLevel(prefs);
    if (oldPlayedCurrentLevel <= 2) progress::SetPlayedCurrentLevel(prefs, 0);
    if (oldPlayedCurrentLevel >= 1 && AdManager::RewardedReklamHazirMi()) {
      for (UiImage* image : {stage1, stage2, stage3, transition1, transition2})
        Show(image, false);
      if (CanvasScript* canvas = CanvasScript::instance)
        Show(canvas->failRewardedVideoButton.Get(), true);
    }
    Show(nextLevelButton.Get(), false);
  }
  Show(endGamePanel.Get(), true);
  AdManager::TryInsterstitialAd();
  CheckStageStatus(transition1, transition2, stage1, stage2, stage3, status);
}

void MenuManager::CheckCurrentLevelPlayed() {
  Engine& engine = GetEngine();
  PrefsStore* prefs = engine.Prefs();
  const int current = progress::CurrentLevel(prefs);
  // A win in a scene other than the current level's leaves the progress untouched.
  if (current != engine.ActiveSceneIndex()) return;
  const int wins = progress::PlayedCurrentLevel(prefs) + 1;
  progress::SetPlayedCurrentLevel(prefs, wins);
  // At level 4 with 2 wins stored, this win makes 3, so the count goes back to 0 for the new level
  // and level 5 is saved.
  if (wins >= 3) {
    progress::SetPlayedCurrentLevel(prefs, 0);
    progress::SetCurrentLevel(prefs, current + 1);
    progress::Flush(prefs);
  }
}

void MenuManager::CheckStageStatus(UiImage* transition1, UiImage* transition2, UiImage* stage1,
                                   UiImage* stage2, UiImage* stage3, UiText* statusText) {
  Engine& engine = GetEngine();
  PrefsStore* prefs = engine.Prefs();
  const int s = engine.ActiveSceneIndex();
  const int c = progress::CurrentLevel(prefs);
  // completed: how many stages show completed; -1 keeps the pictures as they are.
  auto fill = [&](bool link1, bool link2, int completed, const char* status) {
    if (transition1) transition1->SetColor(link1 ? kGreen : kWhite);
    if (transition2) transition2->SetColor(link2 ? kGreen : kWhite);
    if (completed >= 0) {
      UiImage* stages[] = {stage1, stage2, stage3};
      for (int i = 0; i < 3; ++i) {
        // With completed at 2, pictures 1 and 2 show completed and 3 shows open.
        if (stages[i]) stages[i]->SetSprite(StagePicture(i + 1, i < completed));
      }
    }
    if (statusText) statusText->SetText(status);
  };
  // Tested before the loss, so a passed level reads as passed whatever the result. The third win
  // lands here as well, since it has already raised the level above s.
  if (s < c) {
    fill(true, true, 3, "You Have Passed This Level!");
    Show(nextLevelButton.Get(), true);
  } else if (lastWasFailed) {
    // The stored count is already 0 after such a loss, so the strip shows the count from before
    // it; a value outside 0 to 2 leaves the pictures alone.
    const int kept =
        oldPlayedCurrentLevel >= 0 && oldPlayedCurrentLevel <= 2 ? oldPlayedCurrentLevel : -1;
    fill(false, false, kept, "You Failed!");
  } else if (s != c) {
    // A win beyond the frontier shows no strip at all.
    if (SceneObject* panel = endGamePanel.Get()) {
      if (Transform* stage = panel->GetTransform().Find("Stage"))
        stage->GetObject().SetActive(false);
    }
  } else {
    switch (progress::PlayedCurrentLevel(prefs)) {
      case 1:
        fill(true, false, 1, "You Must Win 2 More Times To Pass This Level");
        break;
      case 2:
        fill(true, true, 2, "You Must Win 1 More Time To Pass This Level");
        break;
      case 3:
        fill(true, true, 3, "You Have Passed This Level!");
        Show(nextLevelButton.Get(), true);
        break;
      default:
        fill(false, false, 0, "You Must Win 3 Times To Pass This Level");
        break;
    }
  }
}

void MenuManager::HandleNextLevel(int levelIndex) {
  (void)levelIndex;
  Engine& engine = GetEngine();
  const int s = engine.ActiveSceneIndex();
  const bool passed = s < progress::CurrentLevel(engine.Prefs());
  // At scene 4 with level 5 stored, scene 5 loads if it exists. A reward does not raise the level,
  // so on the frontier level the same scene loads again with the wins restored.
  engine.LoadScene(passed && s + 1 < engine.SceneCount() ? s + 1 : s);
}

void MenuManager::HandleReplay() {
  GetEngine().LoadScene(GetEngine().ActiveSceneIndex());
}

void MenuManager::HandleRewardedAd() {
  AdManager::RewardedReklamGoster(OdulOf(*this, &MenuManager::RewardedReklamGosterildi));
}

void MenuManager::RewardedReklamGosterildi(const std::string& type, double amount) {
  (void)type;
  (void)amount;
  // Writes the kept count back instead of adding to it, so a repeated call gives no more than the
  // loss took.
  progress::SetPlayedCurrentLevel(GetEngine().Prefs(), oldPlayedCurrentLevel);
  if (CanvasScript* canvas = CanvasScript::instance) {
    Show(canvas->rewardedContinueButton.Get(), true);
    Show(canvas->failRewardedVideoButton.Get(), false);
  }
  Show(nextLevelButton.Get(), true);
}

MenuManager* MenuManager::GetSingleton(Engine& engine) {
  if (singleton) return singleton;
  if (SceneObject* object = engine.FindObject("MenuManager"))
    singleton = object->GetComponent<MenuManager>();
  return singleton;
}

void RegisterMenuManagerKind() {
  RegisterKind<MenuManager>("MenuManager")
      .Field("endGamePanel", &MenuManager::endGamePanel)
      .Field("lbText", &MenuManager::lbText)
      .Field("nextLevelButton", &MenuManager::nextLevelButton)
      .Field("oldPlayedCurrentLevel", &MenuManager::oldPlayedCurrentLevel)
      .Field("lastWasFailed", &MenuManager::lastWasFailed)
      .Operation("GameOver", &MenuManager::GameOver)
      .Operation("CheckCurrentLevelPlayed", &MenuManager::CheckCurrentLevelPlayed)
      .Operation("HandleNextLevel", &MenuManager::HandleNextLevel)
      .Operation("HandleReplay", &MenuManager::HandleReplay)
      .Operation("HandleRewardedAd", &MenuManager::HandleRewardedAd);
}

}  // namespace lapdash
