/*
 * Gives a runner its display name at start, and that name then also tells the player apart from
 * the others.
 */
#include "runner/player_rank.h"

#include "menu/progress.h"
#include "platform/core/engine.h"
#include "platform/reflect/kind_builder.h"
#include "runner/player_controller.h"

namespace lapdash {

void PlayerRank::Start() {
  if (GetObject().GetComponent<PlayerController>()) {
    tempName = progress::Nick(GetEngine().Prefs());
    return;
  }
  if (tempName == "Sarı") tempName = "Yellow";
  if (tempName == "Mavi") tempName = "Blue";
  if (tempName == "Yeşil") tempName = "Green";
}

bool IsNamedAsPlayer(const PlayerRank& runner) {
  // Reads the nickname afresh on each call, while tempName keeps what Start stored, so both must
  // still agree for the runner to count as the player.
  return runner.tempName == progress::Nick(runner.GetEngine().Prefs());
}

void RegisterPlayerRankKind() {
  RegisterKind<PlayerRank>("PlayerRank")
      .Field("tempName", &PlayerRank::tempName)
      .Field("rank", &PlayerRank::rank)
      .Field("lapCount", &PlayerRank::lapCount)
      .Field("checkPointCount", &PlayerRank::checkPointCount);
}

}  // namespace lapdash
