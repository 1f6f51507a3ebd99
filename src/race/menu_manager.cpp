#include "race/menu_manager.h"

#include "menu/progress.h"
#include "platform/core/engine.h"
#include "platform/reflect/kind_builder.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_text.h"
#include "race/rank_manager.h"

namespace lapdash {

MenuManager* MenuManager::singleton = nullptr;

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
  lastWasFailed = false;
  std::string first;
  if (RankManager* ranks = engine.FindComponent<RankManager>(); ranks && !ranks->rankText.empty()) {
    if (UiText* label = ranks->rankText.front().Get()) first = label->text;
  }
  if (first == progress::Nick(prefs)) {
    CheckCurrentLevelPlayed();
  } else {
    lastWasFailed = true;
    oldPlayedCurrentLevel = progress::PlayedCurrentLevel(prefs);
    if (oldPlayedCurrentLevel <= 2) progress::SetPlayedCurrentLevel(prefs, 0);
    if (UiButton* next = nextLevelButton.Get()) next->GetObject().SetActive(false);
  }
  if (SceneObject* panel = endGamePanel.Get()) panel->SetActive(true);
}

void MenuManager::CheckCurrentLevelPlayed() {
  Engine& engine = GetEngine();
  PrefsStore* prefs = engine.Prefs();
  const int current = progress::CurrentLevel(prefs);
  if (current != engine.ActiveSceneIndex()) return;
  const int wins = progress::PlayedCurrentLevel(prefs) + 1;
  progress::SetPlayedCurrentLevel(prefs, wins);
  if (wins >= 3) {
    progress::SetPlayedCurrentLevel(prefs, 0);
    progress::SetCurrentLevel(prefs, current + 1);
    progress::Flush(prefs);
  }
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
      .Operation("CheckCurrentLevelPlayed", &MenuManager::CheckCurrentLevelPlayed);
}

}  // namespace lapdash
