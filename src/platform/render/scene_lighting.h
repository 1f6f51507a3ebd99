// The scene's light: one directional light, ambient light and distance fog.
#pragma once

#include "platform/core/component.h"
#include "platform/math/color.h"
#include "platform/math/vector3.h"

namespace lapdash {

// Lighting values; a scene without a SceneLighting component uses these defaults.
struct LightingValues {
  // The direction the light shines in (world, any length).
  Vector3 lightDirection = Vector3{0.35f, -1.0f, 0.55f};
  // The directional light's colour and strength.
  Color lightColor = Color{0.85f, 0.83f, 0.78f, 1.0f};
  // Light from the sky: all of it reaches faces looking up, half of it upright faces.
  Color ambientColor = Color{0.42f, 0.44f, 0.5f, 1.0f};
  // Light bounced from the ground: all of it reaches faces looking down, half of it upright
  // faces (ambient = mix(groundColor, ambientColor, 0.5 + 0.5 * normal.y)).
  Color groundColor = Color{0.3f, 0.29f, 0.28f, 1.0f};
  // Whether distant surfaces fade into fogColor.
  bool fog = true;
  // The colour far surfaces fade to.
  Color fogColor = Color{0.62f, 0.74f, 0.86f, 1.0f};
  // Distance from the camera where fog begins, units.
  float fogStart = 40.0f;
  // Distance from the camera where fog is complete, units.
  float fogEnd = 160.0f;
};

// The lit colour of a plain surface of colour base with unit normal, at distance units from the
// camera. The shaders compute the same per pixel.
Color LitColor(const LightingValues& lighting, Color base, Vector3 normal, float distance);

// Sets the scene's lighting; the first active one counts.
class SceneLighting : public Component {
 public:
  // Joins the engine's render system, which picks the first active one.
  void Awake() override;
  // Leaves the render system.
  void OnDestroy() override;

  // The direction the light shines in (world, any length).
  Vector3 lightDirection = LightingValues{}.lightDirection;
  // The directional light's colour and strength.
  Color lightColor = LightingValues{}.lightColor;
  // Light from the sky (see LightingValues).
  Color ambientColor = LightingValues{}.ambientColor;
  // Light bounced from the ground (see LightingValues).
  Color groundColor = LightingValues{}.groundColor;
  // Whether distant surfaces fade into fogColor.
  bool fog = LightingValues{}.fog;
  // The colour far surfaces fade to.
  Color fogColor = LightingValues{}.fogColor;
  // Distance from the camera where fog begins, units.
  float fogStart = LightingValues{}.fogStart;
  // Distance from the camera where fog is complete, units.
  float fogEnd = LightingValues{}.fogEnd;

  // The fields as one value.
  LightingValues Values() const {
    return {lightDirection, lightColor, ambientColor, groundColor, fog, fogColor, fogStart, fogEnd};
  }

 private:
  friend class RenderSystem;
  int renderSlot_ = -1;
};

}  // namespace lapdash
