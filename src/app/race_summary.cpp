#include "app/race_summary.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "menu/progress.h"
#include "platform/core/engine.h"
#include "race/menu_manager.h"
#include "race/rank_manager.h"
#include "runner/autopilot.h"
#include "runner/player_controller.h"
#include "runner/player_rank.h"

namespace lapdash {

namespace {

// The first component of kind T on any live object, active or hidden (eliminated runners are
// hidden, and so are the managers' objects in some scenes).
template <typename T>
T* FindAny(Engine& engine) {
  for (const auto& object : engine.Objects()) {
    if (object->IsBeingDestroyed()) continue;
    if (T* found = object->GetComponent<T>()) return found;
  }
  return nullptr;
}

}  // namespace

RaceWatch::RaceWatch(Engine& engine) : engine_(&engine) {
  ranks_ = FindAny<RankManager>(engine);
  for (const auto& object : engine.Objects()) {
    if (object->IsBeingDestroyed()) continue;
    if (PlayerRank* rank = object->GetComponent<PlayerRank>()) runners_.push_back({rank});
  }
  fallY_ = LowestSolidPieceY(engine) - kFallDepth;
}

void RaceWatch::AfterFrame() {
  for (Runner& runner : runners_) {
    const PlayerRank* rank = runner.rank.Get();
    if (!rank || !rank->GetObject().ActiveInHierarchy()) continue;
    const bool below = rank->GetTransform().Position().y < fallY_;
    if (below && !runner.below) ++runner.falls;
    runner.below = below;
  }
  if (endTime_ < 0.0 && Ended()) endTime_ = engine_->GetTime().time;
}

bool RaceWatch::Ended() const {
  const RankManager* ranks = ranks_.Get();
  return ranks && ranks->end != RaceEnd::None;
}

int RaceWatch::FallsOf(const PlayerRank& runner) const {
  for (const Runner& watched : runners_) {
    if (watched.rank.Get() == &runner) return watched.falls;
  }
  return 0;
}

nlohmann::json RaceSummary(Engine& engine, const RaceWatch* watch) {
  RankManager* ranks = FindAny<RankManager>(engine);
  MenuManager* menu = FindAny<MenuManager>(engine);
  if (!ranks) return nullptr;

  std::vector<const PlayerRank*> placed;
  for (const auto& ref : ranks->playerPositions) {
    if (const PlayerRank* runner = ref.Get(); runner && runner->rank >= 0) placed.push_back(runner);
  }
  std::stable_sort(placed.begin(), placed.end(),
                   [](const PlayerRank* a, const PlayerRank* b) { return a->rank < b->rank; });
  nlohmann::json order = nlohmann::json::array();
  for (const PlayerRank* runner : placed)
    order.push_back(runner->tempName);

  nlohmann::json eliminations = nlohmann::json::array();
  for (const Elimination& e : ranks->eliminations)
    eliminations.push_back({{"name", e.name}, {"time", e.time}});

  // Every runner of the scene in creation order, hidden ones included.
  nlohmann::json runners = nlohmann::json::array();
  for (const auto& object : engine.Objects()) {
    if (object->IsBeingDestroyed()) continue;
    const PlayerRank* rank = object->GetComponent<PlayerRank>();
    if (!rank) continue;
    runners.push_back({{"name", rank->tempName},
                       {"player", object->GetComponent<PlayerController>() != nullptr},
                       {"laps", rank->lapCount},
                       {"falls", watch ? watch->FallsOf(*rank) : 0}});
  }

  const PrefsStore* prefs = engine.Prefs();
  const bool ended = ranks->end != RaceEnd::None;
  nlohmann::json player = nullptr;
  if (menu && menu->raceOver) player = menu->lastWasFailed ? "lost" : "won";
  // The winner is the one the race end names first: the player when it won, else the leader.
  nlohmann::json winner = nullptr;
  if (ended && player == "won") {
    winner = progress::Nick(prefs);
  } else if (ended && !order.empty()) {
    winner = order.front();
  }
  nlohmann::json time = nullptr;
  if (watch && watch->EndTime() >= 0.0) time = watch->EndTime();
  return {{"ended", ended},
          {"end", RaceEndName(ranks->end)},
          {"time", std::move(time)},
          {"order", std::move(order)},
          {"eliminations", std::move(eliminations)},
          {"runners", std::move(runners)},
          {"winner", std::move(winner)},
          {"player", std::move(player)},
          {"progress",
           {{progress::kCurrentLevel, progress::CurrentLevel(prefs)},
            {progress::kPlayedCurrentLevel, progress::PlayedCurrentLevel(prefs)},
            {progress::kNick, progress::Nick(prefs)}}}};
}

}  // namespace lapdash
