// PlayerRank: a runner's place in the race (one on every runner, the player's and the AI's).
#pragma once

#include <string>

#include "platform/core/component.h"

namespace lapdash {

class PlayerRank : public Component {
 public:
  std::string tempName;     // the name shown in the rank labels
  int rank = -1;            // 0-based position; -1 until the first checkpoint
  int lapCount = 0;         // laps completed
  int checkPointCount = 0;  // checkpoints crossed in the whole race

  // The player's runner shows the stored nickname; AI runners' editor colour names read in
  // English.
  void Start() override;
};

// Whether this runner counts as the player: its name is the stored nickname.
bool IsNamedAsPlayer(const PlayerRank& runner);

void RegisterPlayerRankKind();

}  // namespace lapdash
