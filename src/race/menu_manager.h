// MenuManager: the race end of a level scene. Decides the player's result from the first rank
// label, applies the three-wins rule to the saved progress and shows the end panel.
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace lapdash {

class SceneObject;
class UiButton;
class UiImage;
class UiText;

class MenuManager : public Component {
 public:
  static MenuManager* singleton;  // cache of GetSingleton

  Ref<SceneObject> endGamePanel;    // shown by GameOver
  std::vector<Ref<UiText>> lbText;  // the end panel's leaderboard, first place at 0
  Ref<UiButton> nextLevelButton;
  int oldPlayedCurrentLevel = 0;  // the win count before the last loss
  bool lastWasFailed = false;     // the race that just ended was lost
  bool raceOver = false;          // GameOver ran (not a scene field)

  // A fresh install starts at the first level.
  void Start() override;
  void OnDestroy() override;

  // The race is over: win test, progress keys, end panel.
  void GameOver();
  // Counts a win on the frontier level; three pass it.
  void CheckCurrentLevelPlayed();
  // Fills the stage strip from the progress after the race.
  void CheckStageStatus(UiImage* transition1, UiImage* transition2, UiImage* stage1,
                        UiImage* stage2, UiImage* stage3, UiText* statusText);
  // Loads the next scene from a passed level, else this level again (levelIndex is unused).
  void HandleNextLevel(int levelIndex);
  // Loads the active scene again.
  void HandleReplay();
  // Shows the rewarded video that gives back the wins the loss took.
  void HandleRewardedAd();
  // The rewarded video's reward: the wins come back, continue and next level show.
  void RewardedReklamGosterildi(const std::string& type, double amount);

  static MenuManager* GetSingleton(Engine& engine);
};

void RegisterMenuManagerKind();

}  // namespace lapdash
