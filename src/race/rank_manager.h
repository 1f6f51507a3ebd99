// RankManager: ranks the runners by the checkpoints they crossed, counts laps, eliminates the
// runner behind the one holding place totalLap at each of its laps, and ends the race. One per
// level, on the object whose hierarchy holds the level's checkpoints.
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace lapdash {

class PlayerRank;
class UiText;

// How a race ended.
enum class RaceEnd : int {
  None = 0,              // still running
  LastElimination = 1,   // the elimination at totalLap 0
  PlayerEliminated = 2,  // the player's runner was eliminated
  Lapping = 3,           // the player lapped the field
};

// The name of an end for traces: "none", "last elimination", "player eliminated", "lapping".
const char* RaceEndName(RaceEnd end);

// One runner put out of the race, at a game time.
struct Elimination {
  std::string name;
  double time = 0.0;
};

class RankManager : public Component {
 public:
  static RankManager* singleton;  // cache of GetSingleton

  std::vector<Ref<UiText>> rankText;             // label i shows the runner in place i
  std::vector<Ref<PlayerRank>> playerPositions;  // registered runners, in order of first crossing
  int levelCheckPointCount = 1;                  // checkpoints per lap
  int totalLap = 2;                              // the place whose lap eliminates the one behind it
  int pos = 0;                                   // the next place to hand out

  // What the race did so far, for the race's observers (traces, tests); not scene fields.
  RaceEnd end = RaceEnd::None;
  std::vector<Elimination> eliminations;  // in the order they happened

  void Start() override;
  void OnDestroy() override;

  // Counts one checkpoint for the runner, re-ranks, handles its lap and refreshes the labels.
  void CalculateRank(PlayerRank& player);
  // The elimination test after player completed a lap.
  void CheckEliminate(PlayerRank& player);
  // Ends the race for a player who lapped the field.
  void PlayerCompletedLaps();
  // Re-arms every active checkpoint of this hierarchy for the player's runner.
  void ResetCheckPoints();
  // Writes each place's name into the rank labels and the end panel's labels.
  void RefreshLabels();

  // The cached rank manager, else the one on the object named "RankManager".
  static RankManager* GetSingleton(Engine& engine);

 private:
  // The first registered runner holding this place, or null.
  PlayerRank* RunnerAt(int place) const;
  // Records an elimination at the current game time.
  void Record(const PlayerRank& runner);
};

void RegisterRankManagerKind();

}  // namespace lapdash
