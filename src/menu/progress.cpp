/*
 * Wraps the preferences store in typed functions and converts between scene indexes, level numbers
 * and leagues. It keeps no state of its own: each call goes straight to the store it is given, and
 * a missing key reads as 0 or empty text.
 */
#include "menu/progress.h"

#include "platform/prefs/prefs_store.h"

namespace lapdash::progress {

// League 3 gives "League3Collected". Reads and writes both build the key here, so changing its
// form would orphan the prizes already saved.
std::string LeagueCollectedKey(int league) {
  return "League" + std::to_string(league) + "Collected";
}

// Index 13 is level 13 and index 14 is level 15, which steps over the missing 14.
int LevelNumberOfScene(int sceneIndex) {
  if (sceneIndex <= 0) return 0;
  return sceneIndex > 13 ? sceneIndex + 1 : sceneIndex;
}

// Subtracting 1 first keeps the tens in their league: 10 gives 9 / 10 + 1 = 1, and 11 gives 10 /
// 10 + 1 = 2.
int LeagueOfLevel(int levelNumber) {
  if (levelNumber < 1 || levelNumber > 50) return 0;
  return (levelNumber - 1) / 10 + 1;
}

std::string LevelSceneName(int levelNumber) {
  return "N" + std::to_string(levelNumber);
}

// An absent key and a stored 0 look alike here; HasCurrentLevel tells them apart.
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

void SetNick(PrefsStore* prefs, const std::string& nick) {
  if (prefs) prefs->SetString(kNick, nick);
}

bool HasCurrentLevel(const PrefsStore* prefs) {
  return prefs && prefs->HasKey(kCurrentLevel);
}

void DeleteCurrentLevel(PrefsStore* prefs) {
  if (prefs) prefs->DeleteKey(kCurrentLevel);
}

bool HasNick(const PrefsStore* prefs) {
  return prefs && prefs->HasKey(kNick);
}

int UserRatedUs(const PrefsStore* prefs) {
  return prefs ? prefs->GetInt(kUserRatedUs, 0) : 0;
}

void SetUserRatedUs(PrefsStore* prefs, int rated) {
  if (prefs) prefs->SetInt(kUserRatedUs, rated);
}

int MenuActivatedTimes(const PrefsStore* prefs) {
  return prefs ? prefs->GetInt(kMenuActivatedTimes, 0) : 0;
}

void SetMenuActivatedTimes(PrefsStore* prefs, int times) {
  if (prefs) prefs->SetInt(kMenuActivatedTimes, times);
}

int LeagueCollected(const PrefsStore* prefs, int league) {
  return prefs ? prefs->GetInt(LeagueCollectedKey(league), 0) : 0;
}

void SetLeagueCollected(PrefsStore* prefs, int league, int collected) {
  if (prefs) prefs->SetInt(LeagueCollectedKey(league), collected);
}

void Flush(PrefsStore* prefs) {
  if (prefs) prefs->Flush();
}

}  // namespace lapdash::progress
