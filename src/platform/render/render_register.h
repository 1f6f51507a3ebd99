// Registers the render kinds: MeshRenderer, ParticleEffect, Camera, SpriteRenderer,
// SceneLighting.
#pragma once

namespace lapdash {

// Adds the render component kinds, their fields and enumerations to the registry (idempotent).
void RegisterRenderKinds();

}  // namespace lapdash
