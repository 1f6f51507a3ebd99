#include "platform/render/particle_effect.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/render/render_system.h"

namespace lapdash {

void ParticleEffect::Awake() {
  // Each effect draws from its own generator so that dust never disturbs the game's random
  // sequence (headless runs stay reproducible).
  rngState_ = 0x9E3779B9u ^ static_cast<std::uint32_t>(Id() * 2654435761u);
  RenderSystem::Of(GetEngine()).Add(*this);
}

void ParticleEffect::OnDestroy() {
  if (RenderSystem* system = GetEngine().GetSystem<RenderSystem>()) system->Remove(*this);
}

float ParticleEffect::NextRandom() {
  // xorshift32: tiny, fast and good enough for dust.
  rngState_ ^= rngState_ << 13;
  rngState_ ^= rngState_ >> 17;
  rngState_ ^= rngState_ << 5;
  return static_cast<float>(rngState_ >> 8) * (1.0f / 16777216.0f);
}

void ParticleEffect::Step(float dt, bool emitting) {
  if (dt < 0) dt = 0;
  const float life = std::max(lifetime, 0.0f);
  // Enough room for every particle that can be alive at once; sized outside the steady state
  // so that a running effect never allocates.
  const int needed = static_cast<int>(std::ceil(std::max(rate, 0.0f) * life)) + 1;
  if (needed > Capacity() && needed <= 100000) pool_.resize(static_cast<std::size_t>(needed));

  for (int i = 0; i < alive_;) {
    Particle& p = pool_[static_cast<std::size_t>(i)];
    p.age += dt;
    if (p.age >= life) {
      p = pool_[static_cast<std::size_t>(--alive_)];
      continue;
    }
    p.position = p.position + p.velocity * dt;
    p.velocity = p.velocity * std::max(0.0f, 1.0f - 2.0f * dt);  // air drag slows the puff
    ++i;
  }

  if (!emitting || rate <= 0 || life <= 0) {
    emitDebt_ = 0;
    return;
  }
  emitDebt_ += rate * dt;
  const Vector3 origin = GetTransform().Position();
  while (emitDebt_ >= 1.0f) {
    emitDebt_ -= 1.0f;
    if (alive_ >= Capacity()) continue;
    // A direction in the upper half of the sphere: dust rises and spreads.
    const float angle = NextRandom() * 6.2831853f;
    const float up = 0.3f + 0.7f * NextRandom();
    const float side = std::sqrt(std::max(0.0f, 1.0f - up * up));
    Particle& p = pool_[static_cast<std::size_t>(alive_++)];
    p.position = origin;
    p.velocity = Vector3{std::cos(angle) * side, up, std::sin(angle) * side} * startSpeed;
    p.age = 0;
  }
}

}  // namespace lapdash
