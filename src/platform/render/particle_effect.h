// A particle effect (the running dust): emits while its object is shown, stops when hidden.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/color.h"
#include "platform/math/vector3.h"

namespace lapdash {

// Emits small billboards from its object while the object is active; particles already in the
// air finish their lives after it is hidden. The particles live in a fixed pool sized from rate
// and lifetime, simulated by the render system every frame (also in headless runs).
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

  // One particle of the pool.
  struct Particle {
    Vector3 position;  // world position, units
    Vector3 velocity;  // units per second
    float age = 0;     // seconds since birth
  };

  // Joins the engine's render system, which steps the particles.
  void Awake() override;
  // Leaves the render system.
  void OnDestroy() override;

  // Advances the live particles by dt seconds and, when emitting, emits at rate from the
  // object's world position.
  void Step(float dt, bool emitting);
  // The live particles (the first AliveCount() entries of the pool).
  const Particle* Alive() const { return pool_.data(); }
  // How many particles are alive.
  int AliveCount() const { return alive_; }
  // The pool's capacity (grows only when rate or lifetime grow).
  int Capacity() const { return static_cast<int>(pool_.size()); }

 private:
  float NextRandom();  // uniform in [0, 1), from the effect's own generator

  std::vector<Particle> pool_;
  int alive_ = 0;
  float emitDebt_ = 0;  // particles due but not yet emitted
  std::uint32_t rngState_ = 0x9E3779B9u;
  int renderSlot_ = -1;
  friend class RenderSystem;
};

}  // namespace lapdash
