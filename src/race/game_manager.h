// GameManager: prepares a race in a level scene and starts it. On creation it puts up a random
// background and gives the AI runners random names from the names file "yenibots"; before the
// first frame it sets the AI speeds and runs the start countdown with game time frozen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace lapdash {

class UiText;

class GameManager : public Component {
 public:
  static GameManager* instance;  // the component made last

  Ref<UiText> startText;          // the countdown label, the object "StartText"
  int countDownCurrentIndex = 0;  // the number on screen (3, 2, 1, 0); -1 once the race runs

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // Hides "BG" and puts up one of the eleven background pictures as "NewBg".
  void ChangeBackground();
  // Gives each AI runner a random name from "yenibots" (never the stored nickname).
  void AttachRandomNameToAI();
  // The start countdown: 3, 2, 1 in real seconds at time scale 0, then the league and level.
  Routine StartGame();
  // Continues an interrupted countdown from the number that was on screen.
  Routine CountDownContinue();
  // "League L, Level N" for the active scene.
  std::string GetLeagueAndLevel() const;
  // Narrows the box colliders of the climbing bars by 0.5 along x.
  void TestColliders();

 private:
  void SetLabel(const std::string& text);
};

// The names of a names file: every double quote removed, then split at each comma; nothing else
// is trimmed, so spaces and line breaks stay with their names.
std::vector<std::string> ParseNames(std::string_view text);

// The running speed of an AI runner by its object name.
float AiSpeedFor(std::string_view objectName);

void RegisterGameManagerKind();

}  // namespace lapdash
