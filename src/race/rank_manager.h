// RankManager: ranks the runners by the checkpoints they crossed, counts laps, eliminates the
// runner behind the one holding place totalLap at each of its laps, and ends the race. One per
// level, on the object whose hierarchy holds the level's checkpoints.
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace lapdash {

class PlayerRank;
class UiText;

class RankManager : public Component {
 public:
  static RankManager* singleton;  // cache of GetSingleton

  std::vector<Ref<UiText>> rankText;             // label i shows the runner in place i
  std::vector<Ref<PlayerRank>> playerPositions;  // registered runners, in order of first crossing
  int levelCheckPointCount = 1;                  // checkpoints per lap
  int totalLap = 2;                              // the place whose lap eliminates the one behind it
  int pos = 0;                                   // the next place to hand out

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
  // Hides every registered runner and hands the race to the race end.
  void EndRace();
};

void RegisterRankManagerKind();

}  // namespace lapdash
