// ZipLine: a trigger volume at the start of a line that carries the player's runner to its end.
#pragma once

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace lapdash {

class SceneObject;
class Transform;

// A collider whose tag contains "Player" entering the volume becomes the rider: its
// PlayerController is switched off for good and each frame the rider covers speed × frame time
// of the remaining distance to the end point, until it is within 0.2 units of it.
class ZipLine : public Component {
 public:
  // The ride ends this close to the end point, units.
  static constexpr float kArriveDistance = 0.2f;

  // The end point of the line.
  Ref<Transform> endPositionTransfrom;
  // The rider: the object of the last collider that started the line.
  Ref<SceneObject> mover;
  // The rider is being carried.
  bool startMoving = false;
  // The fraction of the remaining distance covered per second of game time; speed × frame time
  // of 1 or more arrives in one frame.
  float speed = 1.0f;

  // No ride yet.
  void Start() override;
  // Takes a player's runner as the rider and switches its PlayerController off.
  void OnTriggerEnter(Collider& other) override;
  // Ends the ride near the end point or once the rider is freed, else carries the rider on.
  void Update() override;

 private:
  bool warnedNoEnd_ = false;  // the missing end point was logged
};

// Registers ZipLine with its fields.
void RegisterZipLineKind();

}  // namespace lapdash
