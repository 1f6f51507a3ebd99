#include "race/canvas_script.h"

#include "platform/audio/sound_system.h"
#include "platform/core/engine.h"
#include "platform/reflect/kind_builder.h"
#include "race/game_manager.h"
#include "race/menu_manager.h"

namespace lapdash {

CanvasScript* CanvasScript::instance = nullptr;

void CanvasScript::Awake() {
  instance = this;
}

void CanvasScript::OnDestroy() {
  // Clears the pointer only if it is still this object, so a newer canvas whose Awake has already
  // run keeps its place.
  if (instance == this) instance = nullptr;
}

void CanvasScript::Start() {
  if (SceneObject* overlay = inGame.Get()) overlay->SetActive(true);
  if (SceneObject* panel = levelCompFail.Get()) panel->SetActive(false);
}

void CanvasScript::PauseGame() {
  Engine& engine = GetEngine();
  if (GameManager* game = engine.FindComponent<GameManager>();
      game && game->countDownCurrentIndex >= 0)
    game->StopAllRoutines();
  engine.GetTime().timeScale = 0.0f;
  SoundSystem::Of(engine).PauseMusic(true);
  if (SceneObject* panel = gamePaused.Get()) panel->SetActive(true);
}

void CanvasScript::ResumeGame() {
  Engine& engine = GetEngine();
  GameManager* game = engine.FindComponent<GameManager>();
  if (!game || game->countDownCurrentIndex < 0) {
    engine.GetTime().timeScale = 1.0f;
  } else {
    game->StartRoutine(game->CountDownContinue());
  }
  SoundSystem::Of(engine).PauseMusic(false);
  if (SceneObject* panel = gamePaused.Get()) panel->SetActive(false);
}

void CanvasScript::ReplayLevel() {
  GetEngine().LoadScene(GetEngine().ActiveSceneIndex());
}

void CanvasScript::HandleNextLevel() {
  // Does nothing when the scene has no MenuManager.
  if (MenuManager* menu = GetEngine().FindComponent<MenuManager>()) menu->HandleNextLevel(1);
}

void CanvasScript::HandleRewardedAd() {
  if (MenuManager* menu = GetEngine().FindComponent<MenuManager>()) menu->HandleRewardedAd();
}

void CanvasScript::SkipLevelAsTester() {
  Engine& engine = GetEngine();
  const int next = engine.ActiveSceneIndex() + 1;
  // The last scene has no next one: stay.
  if (next < engine.SceneCount()) engine.LoadScene(next);
}

void CanvasScript::TurnMenuAsTester() {
  GetEngine().LoadScene(0);
}

void RegisterCanvasScriptKind() {
  RegisterKind<CanvasScript>("CanvasScript")
      .Field("inGame", &CanvasScript::inGame)
      .Field("levelCompFail", &CanvasScript::levelCompFail)
      .Field("gamePaused", &CanvasScript::gamePaused)
      .Field("failRewardedVideoButton", &CanvasScript::failRewardedVideoButton)
      .Field("rewardedContinueButton", &CanvasScript::rewardedContinueButton)
      .Operation("PauseGame", &CanvasScript::PauseGame)
      .Operation("ResumeGame", &CanvasScript::ResumeGame)
      .Operation("ReplayLevel", &CanvasScript::ReplayLevel)
      .Operation("HandleNextLevel", &CanvasScript::HandleNextLevel)
      .Operation("HandleRewardedAd", &CanvasScript::HandleRewardedAd)
      .Operation("SkipLevelAsTester", &CanvasScript::SkipLevelAsTester)
      .Operation("TurnMenuAsTester", &CanvasScript::TurnMenuAsTester);
}

}  // namespace lapdash
