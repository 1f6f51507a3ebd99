// What the UI hands the renderer each frame: textured, tinted rectangles in draw order.
#pragma once

#include <vector>

#include "platform/math/color.h"
#include "platform/res/image.h"

namespace lapdash {

// One rectangle in window pixels (origin at the top-left corner, y down), drawn after the 3D
// scene in list order.
struct UiQuad {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // corners, window pixels
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;  // texture coordinates of the corners (v down)
  Color color;                           // tint, multiplied with the texture
  const Image* image = nullptr;          // null: a solid rectangle of color
};

// The UI's rectangles for one frame.
struct UiDrawList {
  std::vector<UiQuad> quads;
};

}  // namespace lapdash
