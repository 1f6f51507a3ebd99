/*
 * Builds a JSON account of a race from the live scene and the saved progress. One pass over the
 * engine's objects finds the two managers: the rank manager gives the finishing order, the
 * eliminations and how the race ended, and the menu manager gives the player's own result.
 */
#include "app/race_summary.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "menu/progress.h"
#include "platform/core/engine.h"
#include "race/menu_manager.h"
#include "race/rank_manager.h"
#include "runner/player_rank.h"

namespace lapdash {

nlohmann::json RaceSummary(Engine& engine) {
  // Eliminated runners are hidden, so the managers are looked up among all objects.
  RankManager* ranks = nullptr;
  MenuManager* menu = nullptr;
  for (const auto& object : engine.Objects()) {
    // Objects about to be destroyed can still be in the list, and their managers must not be
    // picked.
    if (object->IsBeingDestroyed()) continue;
    if (!ranks) ranks = object->GetComponent<RankManager>();
    if (!menu) menu = object->GetComponent<MenuManager>();
  }
  // Without a rank manager there is no race to report, and the result is JSON null.
  if (!ranks) return nullptr;

  std::vector<const PlayerRank*> placed;
  for (const auto& ref : ranks->playerPositions) {
    // Leaves out runners that are gone and those with a negative rank; rank 0 counts as placed.
    if (const PlayerRank* runner = ref.Get(); runner && runner->rank >= 0) placed.push_back(runner);
  }
  // Stable, so runners of equal rank keep their order from playerPositions.
  std::stable_sort(placed.begin(), placed.end(),
                   [](const PlayerRank* a, const PlayerRank* b) { return a->rank < b->rank; });
  nlohmann::json order = nlohmann::json::array();
  for (const PlayerRank* runner : placed)
    order.push_back(runner->tempName);

  nlohmann::json eliminations = nlohmann::json::array();
  for (const Elimination& e : ranks->eliminations)
    eliminations.push_back({{"name", e.name}, {"time", e.time}});

  const PrefsStore* prefs = engine.Prefs();
  // Stays JSON null while the race is not over, and also when no menu manager was found.
  nlohmann::json player = nullptr;
  if (menu && menu->raceOver) player = menu->lastWasFailed ? "lost" : "won";
  return {{"ended", ranks->end != RaceEnd::None},
          {"end", RaceEndName(ranks->end)},
          {"order", std::move(order)},
          {"eliminations", std::move(eliminations)},
          {"player", std::move(player)},
          {"progress",
           {{progress::kCurrentLevel, progress::CurrentLevel(prefs)},
            {progress::kPlayedCurrentLevel, progress::PlayedCurrentLevel(prefs)},
            {progress::kNick, progress::Nick(prefs)}}}};
}

}  // namespace lapdash
