// CamerController: the level camera, following the player's runner with a smoothed offset.
#pragma once

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/math/vector3.h"

namespace lapdash {

class SceneObject;
class Transform;

// Every frame eases its object towards the followed runner's position plus offSet, as a
// critically damped spring with a smooth time of 0.1 s. The camera stays level with the runner
// along x: offSet.x is forced to 0 before the first frame.
class CamerController : public Component {
 public:
  // The spring's smooth time, seconds.
  static constexpr float kSmoothTime = 0.1f;

  // The followed runner; without one (or once it is freed) the camera stays where it is.
  Ref<Transform> player;
  // The camera's position relative to the runner, units.
  Vector3 offSet;

  // Forces offSet.x to 0.
  void Start() override;
  // Eases the camera towards the runner's position + offSet.
  void Update() override;

  // The spring's velocity carried between frames, units per second.
  Vector3 SmoothingVelocity() const { return smVelocity; }

 private:
  friend void RegisterCamerControllerKind();
  Vector3 smVelocity;  // units per second
};

// Registers CamerController with its fields.
void RegisterCamerControllerKind();

}  // namespace lapdash
