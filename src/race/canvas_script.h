// CanvasScript: the level screen's controls (pause, resume, replay, next level, the rewarded
// video offered after a loss, two tester shortcuts) and the two end-panel buttons the race end
// shows and hides.
#pragma once

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace lapdash {

class SceneObject;

class CanvasScript : public Component {
 public:
  static CanvasScript* instance;  // the component made last

  Ref<SceneObject> inGame;                   // the in-race overlay
  Ref<SceneObject> levelCompFail;            // hidden before the first frame
  Ref<SceneObject> gamePaused;               // the pause panel
  Ref<SceneObject> failRewardedVideoButton;  // the offer to keep the wins after a loss
  Ref<SceneObject> rewardedContinueButton;   // shown once the rewarded video paid

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // Freezes game time (and ends a running countdown, which resume continues).
  void PauseGame();
  void ResumeGame();
  void ReplayLevel();
  void HandleNextLevel();
  void HandleRewardedAd();
  // Testers: the next scene without progress, and the menu scene.
  void SkipLevelAsTester();
  void TurnMenuAsTester();
};

void RegisterCanvasScriptKind();

}  // namespace lapdash
