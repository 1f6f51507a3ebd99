/*
 * Turns trigger contacts into race progress. A runner's first crossing of a checkpoint goes to
 * RankManager::CalculateRank, while repeats stop at a filter: a flag for the player, a list of
 * transforms for AI runners. The filters are cleared in different places: an AI runner's entries
 * when it crosses the finish line here, the player's flags by RankManager when the player
 * completes a lap.
 */
#include "race/check_point.h"

#include <algorithm>

#include "ai/ai_controller.h"
#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/reflect/kind_builder.h"
#include "race/rank_manager.h"
#include "runner/player_rank.h"
#include "runner/track_vocabulary.h"

namespace lapdash {

FinishPoint* FinishPoint::singleton = nullptr;

void CheckPoint::Start() {
  crossed = false;
}

void CheckPoint::OnTriggerEnter(Collider& other) {
  SceneObject& runner = other.GetObject();
  if (runner.CompareTag(kTagPlayer) && !crossed) {
    crossed = true;
  } else if (runner.CompareTag(kTagAIEnemy)) {
    Transform* transform = &runner.GetTransform();
    const bool seen = std::any_of(crossedObjects.begin(), crossedObjects.end(),
                                  [&](const Ref<Transform>& t) { return t == transform; });
    if (seen) return;
    crossedObjects.emplace_back(transform);
  } else {
    // Also taken by a player whose flag is already set, so touching the volume twice in a lap
    // counts once.
    return;
  }
  PlayerRank* rank = runner.GetComponent<PlayerRank>();
  RankManager* manager = GetEngine().FindComponent<RankManager>();
  if (rank && manager) manager->CalculateRank(*rank);
}

void FinishPoint::OnTriggerEnter(Collider& other) {
  SceneObject& runner = other.GetObject();
  Transform* transform = &runner.GetTransform();
  Engine& engine = GetEngine();
  if (runner.CompareTag(kTagPlayer) && !(lastCrossed == transform)) {
    playerCrossedCount += 1;
    if (AIController* ai = engine.FindComponent<AIController>()) {
      const PlayerRank* aiRank = ai->GetObject().GetComponent<PlayerRank>();
      const PlayerRank* playerRank = runner.GetComponent<PlayerRank>();
      // A gap of two laps is needed: 3 against 1 gives 2 and passes, 3 against 2 gives 1 and does
      // not. The first two counted crossings never end the race.
      if (aiRank && playerRank && playerCrossedCount > 2 &&
          playerRank->lapCount - aiRank->lapCount > 1) {
        if (RankManager* manager = engine.FindComponent<RankManager>())
          manager->PlayerCompletedLaps();
      }
    }
    lastCrossed = transform;
  } else if (runner.CompareTag(kTagAIEnemy)) {
    // Dropping this runner from each checkpoint's list lets its next lap count again.
    engine.ForEachComponent<CheckPoint>([&](CheckPoint& point) {
      auto& list = point.crossedObjects;
      list.erase(std::remove_if(list.begin(), list.end(),
                                [&](const Ref<Transform>& t) { return t == transform; }),
                 list.end());
    });
    lastCrossed = transform;
  } else {
    lastCrossed = nullptr;
  }
}

void FinishPoint::OnDestroy() {
  if (singleton == this) singleton = nullptr;
}

FinishPoint* FinishPoint::GetSingleton(Engine& engine) {
  // A lookup that finds nothing leaves the cache null, so the next call searches again.
  if (singleton) return singleton;
  if (SceneObject* object = engine.FindObject("FinishPoint"))
    singleton = object->GetComponent<FinishPoint>();
  return singleton;
}

void RegisterCheckPointKinds() {
  RegisterKind<CheckPoint>("CheckPoint")
      .Field("crossed", &CheckPoint::crossed)
      .Field("crossedObjects", &CheckPoint::crossedObjects);
  RegisterKind<FinishPoint>("FinishPoint")
      .Field("playerCrossedCount", &FinishPoint::playerCrossedCount)
      .Field("lastCrossed", &FinishPoint::lastCrossed);
}

}  // namespace lapdash
