#include "platform/render/scene_lighting.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/render/render_system.h"

namespace lapdash {

void SceneLighting::Awake() {
  RenderSystem::Of(GetEngine()).Add(*this);
}

void SceneLighting::OnDestroy() {
  if (RenderSystem* system = GetEngine().GetSystem<RenderSystem>()) system->Remove(*this);
}

Color LitColor(const LightingValues& lighting, Color base, Vector3 normal, float distance) {
  Vector3 toLight = -lighting.lightDirection;
  const float length = toLight.Magnitude();
  toLight = length > 0 ? toLight * (1.0f / length) : Vector3{0, 1, 0};
  const float diffuse = std::max(Vector3::Dot(normal, toLight), 0.0f);
  const float up = std::clamp(0.5f + 0.5f * normal.y, 0.0f, 1.0f);
  const Color& sky = lighting.ambientColor;
  const Color& ground = lighting.groundColor;
  const float ambient[3] = {ground.r + (sky.r - ground.r) * up, ground.g + (sky.g - ground.g) * up,
                            ground.b + (sky.b - ground.b) * up};
  Color lit{base.r * (ambient[0] + lighting.lightColor.r * diffuse),
            base.g * (ambient[1] + lighting.lightColor.g * diffuse),
            base.b * (ambient[2] + lighting.lightColor.b * diffuse), base.a};
  if (lighting.fog && lighting.fogEnd > lighting.fogStart) {
    const float f = std::clamp(
        (distance - lighting.fogStart) / (lighting.fogEnd - lighting.fogStart), 0.f, 1.f);
    lit =
        Color{lit.r + (lighting.fogColor.r - lit.r) * f, lit.g + (lighting.fogColor.g - lit.g) * f,
              lit.b + (lighting.fogColor.b - lit.b) * f, base.a};
  }
  return Color{std::min(lit.r, 1.0f), std::min(lit.g, 1.0f), std::min(lit.b, 1.0f), lit.a};
}

}  // namespace lapdash
