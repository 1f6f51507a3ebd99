// A procedural mesh with a material colour, drawn at its object's transform.
#pragma once

#include <cstdint>

#include "platform/math/color.h"
#include "platform/render/renderer.h"

namespace lapdash {

// The procedural meshes; each is one unit across, centred on the object's origin, and the
// object's scale sizes it. The wedge rises from y = -0.5 at z = -0.5 to y = 0.5 at z = 0.5.
enum class MeshKind : std::uint8_t { Box, Wedge, Cylinder, Capsule, Sphere };

// Draws a procedural mesh in a flat material colour, lit by the scene's light.
class MeshRenderer : public Renderer {
 public:
  // Which mesh.
  MeshKind mesh = MeshKind::Box;
  // The material colour.
  Color color = Color{1.0f, 1.0f, 1.0f, 1.0f};
};

}  // namespace lapdash
