/*
 * Adds a renderer to the engine's render system on waking and takes it out again on destruction.
 */
#include "platform/render/renderer.h"

#include "platform/core/engine.h"
#include "platform/render/render_system.h"

namespace lapdash {

void Renderer::Awake() {
  RenderSystem::Of(GetEngine()).Add(*this);
}

void Renderer::OnDestroy() {
  if (RenderSystem* system = GetEngine().GetSystem<RenderSystem>()) system->Remove(*this);
}

}  // namespace lapdash
