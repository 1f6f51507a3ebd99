// The saved progress of the player: the one list of the preferences keys every reader and writer
// uses, and the level numbering those keys rely on.
//
// Scene index 0 is the menu; the level scenes are 1 up to the scene count minus 1. There is no
// level 14: the level number is the scene index, plus 1 above index 13. Level scenes are named
// "N" + level number.
#pragma once

#include <string>

namespace lapdash {

class PrefsStore;

namespace progress {

// The keys of the preferences store (no other key exists).
inline constexpr const char* kCurrentLevel = "CurrentLevel";  // int: the frontier scene index
inline constexpr const char* kPlayedCurrentLevel =
    "PlayedCurrentLevel";                                   // int: wins on the frontier, 0..2
inline constexpr const char* kNick = "Nick";                // text: the player's nickname
inline constexpr const char* kLogin = "LOGIN";              // text: "google" once signed in
inline constexpr const char* kUserRatedUs = "UserRatedUs";  // int: 1 once rated
inline constexpr const char* kMenuActivatedTimes =
    "MenuActivatedTimes";  // int: menu creations, 0..2

// "League" + n + "Collected": 1 once league n's prize has been collected.
std::string LeagueCollectedKey(int league);

// The level number shown for a scene index (index + 1 above 13); 0 for the menu scene or a
// negative index.
int LevelNumberOfScene(int sceneIndex);

// The league of a level number: 1 for 1..10, 2 for 11..20, ... 5 for 41..50; 0 otherwise.
int LeagueOfLevel(int levelNumber);

// The scene name of a level number: "N" + number.
std::string LevelSceneName(int levelNumber);

// Typed reads and writes with the absent values of the list above. A null store reads the
// absent values and ignores writes.
int CurrentLevel(const PrefsStore* prefs);
void SetCurrentLevel(PrefsStore* prefs, int sceneIndex);
int PlayedCurrentLevel(const PrefsStore* prefs);
void SetPlayedCurrentLevel(PrefsStore* prefs, int wins);
std::string Nick(const PrefsStore* prefs);
// "LOGIN": how the player signed in before ("google"), empty when never.
std::string Login(const PrefsStore* prefs);
void SetLogin(PrefsStore* prefs, const std::string& how);
void SetNick(PrefsStore* prefs, const std::string& nick);
// Whether "CurrentLevel" is there at all, and its deletion (the menu's level reset).
bool HasCurrentLevel(const PrefsStore* prefs);
void DeleteCurrentLevel(PrefsStore* prefs);
// Whether a "Nick" was ever stored (the menu shows "Player" until then).
bool HasNick(const PrefsStore* prefs);
int UserRatedUs(const PrefsStore* prefs);
void SetUserRatedUs(PrefsStore* prefs, int rated);
int MenuActivatedTimes(const PrefsStore* prefs);
void SetMenuActivatedTimes(PrefsStore* prefs, int times);
// "League" + n + "Collected": 1 once collected, 0 when absent.
int LeagueCollected(const PrefsStore* prefs, int league);
void SetLeagueCollected(PrefsStore* prefs, int league, int collected);
// Writes the store to its file now (the two moments progress must not be lost).
void Flush(PrefsStore* prefs);

}  // namespace progress
}  // namespace lapdash
