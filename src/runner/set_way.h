// SetWay: a trigger volume that turns every runner passing through it to one heading.
#pragma once

#include <cstdint>

#include "platform/core/component.h"

namespace lapdash {

// The heading a SetWay gives, as a yaw in degrees.
enum class WayDirection : std::int32_t {
  None = 0,    // yaw 0
  Left = -90,  // faces -x
  Right = 90,  // faces +x
};

// On a trigger volume: a runner ("Player" or "AIEnemy") entering it gets rotation
// (0, wayDirection, 0) unless its rotation already reads that.
class SetWay : public Component {
 public:
  // Turns an entering runner.
  void OnTriggerEnter(Collider& other) override;

 private:
  friend void RegisterSetWayKind();
  // The yaw to give; set in the level only.
  WayDirection wayDirection = WayDirection::None;
};

// Registers WayDirection and SetWay with its field; idempotent.
void RegisterSetWayKind();

}  // namespace lapdash
