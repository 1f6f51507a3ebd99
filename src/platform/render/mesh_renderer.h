// A procedural mesh with a material colour, drawn at its object's transform.
#pragma once

#include <cstdint>

#include "platform/math/color.h"
#include "platform/render/renderer.h"

namespace lapdash {

// The procedural meshes, centred on the object's origin; the object's scale sizes them. Box and
// sphere are 1 unit across; cylinder and capsule are 1 unit across and 2 units tall along y (a
// capsule at scale 1 matches a character mover of the default size). The wedge rises from
// y = -0.5 at z = -0.5 to y = 0.5 at z = 0.5.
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
