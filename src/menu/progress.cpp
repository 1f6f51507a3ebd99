#include "menu/progress.h"

#include "platform/prefs/prefs_store.h"

namespace lapdash::progress {

std::string LeagueCollectedKey(int league) {
  return "League" + std::to_string(league) + "Collected";
}

int LevelNumberOfScene(int sceneIndex) {
  if (sceneIndex <= 0) return 0;
  return sceneIndex > 13 ? sceneIndex + 1 : sceneIndex;
}

int LeagueOfLevel(int levelNumber) {
  if (levelNumber < 1 || levelNumber > 50) return 0;
  return (levelNumber - 1) / 10 + 1;
}

std::string LevelSceneName(int levelNumber) {
  return "N" + std::to_string(levelNumber);
}

int CurrentLevel(const PrefsStore* prefs) {
  return prefs ? prefs->GetInt(kCurrentLevel, 0) : 0;
}

void SetCurrentLevel(PrefsStore* prefs, int sceneIndex) {
  if (prefs) prefs->SetInt(kCurrentLevel, sceneIndex);
}

int PlayedCurrentLevel(const PrefsStore* prefs) {
  return prefs ? prefs->GetInt(kPlayedCurrentLevel, 0) : 0;
}

void SetPlayedCurrentLevel(PrefsStore* prefs, int wins) {
  if (prefs) prefs->SetInt(kPlayedCurrentLevel, wins);
}

std::string Nick(const PrefsStore* prefs) {
  return prefs ? prefs->GetString(kNick, "") : std::string();
}

std::string Login(const PrefsStore* prefs) {
  return prefs ? prefs->GetString(kLogin, "") : std::string();
}

void SetLogin(PrefsStore* prefs, const std::string& how) {
  if (prefs) prefs->SetString(kLogin, how);
}

void Flush(PrefsStore* prefs) {
  if (prefs) prefs->Flush();
}

}  // namespace lapdash::progress
