// A particle effect (the running dust): emits while its object is shown, stops when hidden.
#pragma once

#include "platform/core/component.h"
#include "platform/math/color.h"

namespace lapdash {

// Emits small billboards from its object while the object is active; particles already in the
// air finish their lives after it is hidden.
class ParticleEffect : public Component {
 public:
  // Particles per second.
  float rate = 30.0f;
  // Seconds each particle lives.
  float lifetime = 0.4f;
  // Starting speed, units per second.
  float startSpeed = 1.5f;
  // Particle size, units.
  float size = 0.25f;
  // Particle colour at birth (fades to transparent).
  Color color = Color{0.85f, 0.8f, 0.7f, 0.8f};
};

}  // namespace lapdash
