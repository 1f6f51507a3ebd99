// Rotate: a track piece that spins about the vertical axis.
#pragma once

#include "platform/core/component.h"
#include "platform/math/vector3.h"

namespace lapdash {

// Spins its object about the world vertical axis at 100 degrees per second of game time.
class Rotate : public Component {
 public:
  // The spin rate, degrees per second of game time.
  static constexpr float kDegreesPerSecond = 100.0f;

  // Takes the object's rotation as the starting angle.
  void Start() override;
  // Advances the yaw by frame time × 100 degrees and sets the rotation.
  void Update() override;

  // The piece's rotation as Euler angles, degrees; the yaw grows without wrapping.
  Vector3 Angle() const { return angle; }

 private:
  friend void RegisterRotateKind();
  Vector3 angle;  // Euler angles, degrees
};

// Registers Rotate (its angle is traced, not set by scenes: Start overwrites it).
void RegisterRotateKind();

}  // namespace lapdash
