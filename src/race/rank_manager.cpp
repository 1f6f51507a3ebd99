#include "race/rank_manager.h"

#include <algorithm>

#include "ai/ai_controller.h"
#include "platform/audio/sound_cues.h"
#include "platform/audio/sound_system.h"
#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/reflect/kind_builder.h"
#include "platform/ui/ui_text.h"
#include "race/check_point.h"
#include "race/menu_manager.h"
#include "runner/player_controller.h"
#include "runner/player_rank.h"

namespace lapdash {

RankManager* RankManager::singleton = nullptr;

namespace {

void SetLabel(const std::vector<Ref<UiText>>& labels, int i, const std::string& text) {
  if (i < 0 || i >= static_cast<int>(labels.size())) return;
  if (UiText* label = labels[static_cast<std::size_t>(i)].Get()) label->SetText(text);
}

// Re-arms every active checkpoint on object or below it (without lists: the player's lap
// crossing runs it in the middle of a race).
void ReArmCheckPointsBelow(const SceneObject& object) {
  // An inactive object cuts off everything below it, so checkpoints under it keep their flag.
  if (!object.ActiveInHierarchy()) return;
  object.ForEachComponent<CheckPoint>([](CheckPoint& point) { point.crossed = false; });
  for (Transform* child : object.GetTransform().Children())
    ReArmCheckPointsBelow(child->GetObject());
}

}  // namespace

const char* RaceEndName(RaceEnd end) {
  switch (end) {
    case RaceEnd::None:
      return "none";
    case RaceEnd::LastElimination:
      return "last elimination";
    case RaceEnd::PlayerEliminated:
      return "player eliminated";
    case RaceEnd::Lapping:
      return "lapping";
  }
  // Reached only by a value outside the enum, such as one cast from an int.
  return "none";
}

void RankManager::Record(const PlayerRank& runner) {
  // The name and time are copied, so the entry does not depend on the runner afterwards.
  eliminations.push_back({runner.tempName, GetEngine().GetTime().time});
}

void RankManager::Start() {
  pos = 0;
}

void RankManager::OnDestroy() {
  if (singleton == this) singleton = nullptr;
}

PlayerRank* RankManager::RunnerAt(int place) const {
  for (const auto& ref : playerPositions) {
    if (PlayerRank* runner = ref.Get(); runner && runner->rank == place) return runner;
  }
  return nullptr;
}

void RankManager::CalculateRank(PlayerRank& player) {
  player.checkPointCount += 1;
  const bool registered = std::any_of(playerPositions.begin(), playerPositions.end(),
                                      [&](const Ref<PlayerRank>& r) { return r == &player; });
  if (!registered) {
    // A newcomer takes the last place: the fourth runner to cross gets 3. After that the loop
    // below only swaps places, so none is lost or doubled.
    player.rank = pos;
    playerPositions.emplace_back(&player);
    pos += 1;
  }
  // Only the crossing runner moves, by pairwise swaps in registration order; equal counts never
  // swap, so who reached a count first stays ahead.
  for (const auto& ref : playerPositions) {
    PlayerRank* other = ref.Get();
    if (!other) continue;
    // Take counts of 3 and 3 at places 0 and 1: when the second runner crosses, 4 > 3 and 1 > 0,
    // so they swap. The runner's own entry compares equal and does nothing.
    const bool passes =
        player.checkPointCount > other->checkPointCount && player.rank > other->rank;
    const bool fallsBehind =
        player.checkPointCount < other->checkPointCount && player.rank < other->rank;
    if (passes || fallsBehind) std::swap(player.rank, other->rank);
  }
  // The first test keeps the modulo from dividing by zero. With 5 checkpoints per lap, counts 5,
  // 10 and 15 complete laps.
  if (levelCheckPointCount > 0 && player.checkPointCount % levelCheckPointCount == 0) {
    player.lapCount += 1;
    CheckEliminate(player);
    // The crossed flags hold for the player alone; AI runners are re-armed by FinishPoint.
    if (IsNamedAsPlayer(player)) ResetCheckPoints();
  }
  RefreshLabels();
}

void RankManager::RefreshLabels() {
  MenuManager* menu = GetEngine().FindComponent<MenuManager>();
  const int registered = static_cast<int>(playerPositions.size());
  for (int i = 0; i < registered; ++i) {
    const PlayerRank* runner = RunnerAt(i);
    if (!runner) continue;
    SetLabel(rankText, i, runner->tempName);
    if (menu) SetLabel(menu->lbText, i, runner->tempName);
  }
}

void RankManager::CheckEliminate(PlayerRank& player) {
  if (player.rank != totalLap) return;
  PlayerRank* behind = RunnerAt(totalLap + 1);
  if (!behind) {
    LogFormat("RankManager: no runner holds place {} behind the lap of {}; nobody is eliminated",
              totalLap + 1, player.tempName);
    return;
  }
  Log(behind->tempName + " elendi");
  Record(*behind);
  behind->GetObject().SetActive(false);
  SoundSystem::Of(GetEngine()).Play(cue::kEliminated);
  const int before = totalLap;
  totalLap -= 1;
  const bool playerOut = IsNamedAsPlayer(*behind);
  if (before != 0 && !playerOut) return;
  end = playerOut ? RaceEnd::PlayerEliminated : RaceEnd::LastElimination;
  Log("Oyun bitti");
  for (const auto& ref : playerPositions) {
    if (PlayerRank* runner = ref.Get()) runner->GetObject().SetActive(false);
  }
  // The race end reads the winner from the first label: it must show this crossing's order.
  RefreshLabels();
  if (MenuManager* menu = GetEngine().FindComponent<MenuManager>()) menu->GameOver();
}

void RankManager::PlayerCompletedLaps() {
  Engine& engine = GetEngine();
  end = RaceEnd::Lapping;
  for (AIController* ai : engine.FindComponents<AIController>()) {
    if (const PlayerRank* rank = ai->GetObject().GetComponent<PlayerRank>()) {
      Log(rank->tempName + " elendi");
      Record(*rank);
    }
    ai->GetObject().SetActive(false);
  }
  if (PlayerController* player = engine.FindComponent<PlayerController>())
    player->GetObject().SetActive(false);
  // GameOver judges by the first label as it was last written, since nothing in this method
  // refreshes it.
  if (MenuManager* menu = engine.FindComponent<MenuManager>()) menu->GameOver();
}

void RankManager::ResetCheckPoints() {
  ReArmCheckPointsBelow(GetObject());
}

RankManager* RankManager::GetSingleton(Engine& engine) {
  if (singleton) return singleton;
  if (SceneObject* object = engine.FindObject("RankManager"))
    singleton = object->GetComponent<RankManager>();
  return singleton;
}

void RegisterRankManagerKind() {
  RegisterKind<RankManager>("RankManager")
      .Field("rankText", &RankManager::rankText)
      .Field("playerPositions", &RankManager::playerPositions)
      .Field("levelCheckPointCount", &RankManager::levelCheckPointCount)
      .Field("totalLap", &RankManager::totalLap)
      .Field("pos", &RankManager::pos)
      .Operation("PlayerCompletedLaps", &RankManager::PlayerCompletedLaps)
      .Operation("ResetCheckPoints", &RankManager::ResetCheckPoints);
}

}  // namespace lapdash
