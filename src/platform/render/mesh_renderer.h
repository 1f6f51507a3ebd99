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

// The surface patterns the lit shader draws over a mesh's colour, in world space (so pieces
// side by side continue one another's pattern). Plain is the flat colour alone; Water ripples
// with time and shines (it is see-through when its colour's alpha is below 1, as any piece);
// the others are still patterns: Stripes (diagonal bands, for pads and slides), Rope (twisted
// strands), Checker, Brick, Panel (framed plates with bolts), Wood (planks with grain), Metal
// (brushed, with a highlight), Grass (tufted green), Stone (cobbles).
enum class MaterialKind : std::uint8_t {
  Plain,
  Water,
  Stripes,
  Rope,
  Checker,
  Brick,
  Panel,
  Wood,
  Metal,
  Grass,
  Stone
};

// Draws a procedural mesh in a material colour and pattern, lit by the scene's light.
class MeshRenderer : public Renderer {
 public:
  // Which mesh.
  MeshKind mesh = MeshKind::Box;
  // The material colour.
  Color color = Color{1.0f, 1.0f, 1.0f, 1.0f};
  // The surface pattern.
  MaterialKind material = MaterialKind::Plain;
};

}  // namespace lapdash
