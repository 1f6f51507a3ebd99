// CheckPoint and FinishPoint: the trigger volumes that count a runner's progress.
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace lapdash {

class Transform;

// A checkpoint counts the player's runner once per lap and each AI runner once until it crosses
// the finish line.
class CheckPoint : public Component {
 public:
  bool crossed = false;                        // the player's runner crossed it this lap
  std::vector<Ref<Transform>> crossedObjects;  // AI runners that crossed it since the finish

  void Start() override;
  void OnTriggerEnter(Collider& other) override;
};

// The finish line: re-arms the checkpoints for AI runners and ends the race when the player
// has lapped the field.
class FinishPoint : public Component {
 public:
  static FinishPoint* singleton;  // cache of GetSingleton

  int playerCrossedCount = 0;  // counted crossings by the player's runner
  Ref<Transform> lastCrossed;  // the runner recorded at the last crossing

  void OnTriggerEnter(Collider& other) override;
  void OnDestroy() override;

  // The cached finish line, else the one on the object named "FinishPoint".
  static FinishPoint* GetSingleton(Engine& engine);
};

void RegisterCheckPointKinds();

}  // namespace lapdash
