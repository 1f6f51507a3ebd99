// The rectangle math of the UI: where a child rectangle lands inside its parent, and how the
// canvas scales the reference resolution to the window.
#pragma once

#include <array>

namespace lapdash {

// Two floats: a point or a size (x to the right, y up in layout fields).
using UiVec2 = std::array<float, 2>;

// A rectangle in window pixels: origin at the top-left corner, y down.
struct UiBox {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // left, top, right, bottom

  // Width in pixels.
  float Width() const { return x1 - x0; }
  // Height in pixels.
  float Height() const { return y1 - y0; }
  // Whether the point (window pixels) is inside; the right and bottom edges are outside.
  bool Contains(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// How a rectangle sits in its parent. Anchors and pivot are fractions of the parent (0, 0) the
// lower-left corner and (1, 1) the upper-right; positions and sizes are reference pixels, y up.
struct UiRectLayout {
  UiVec2 anchorMin{0.5f, 0.5f};  // lower-left anchor, fraction of the parent
  UiVec2 anchorMax{0.5f, 0.5f};  // upper-right anchor, fraction of the parent
  UiVec2 pivot{0.5f, 0.5f};  // the point the position and scale refer to, fraction of the rectangle
  UiVec2 anchoredPosition{
      0.0f, 0.0f};  // pivot's offset from the anchors' reference point, reference pixels
  UiVec2 sizeDelta{100.0f, 100.0f};  // size added to the anchors' span, reference pixels
};

// The rectangle of a child in window pixels, from its parent's rectangle in window pixels and
// the canvas scale (window pixels per reference pixel).
UiBox LayoutChildBox(const UiBox& parent, const UiRectLayout& layout, float scale);

// The pivot point of a laid-out rectangle, in window pixels.
UiVec2 PivotPoint(const UiBox& box, const UiVec2& pivot);

// Window pixels per reference pixel: the width ratio and the height ratio blended in log space,
// match 0 following the width only and 1 the height only.
float CanvasScale(float windowWidth, float windowHeight, float referenceWidth,
                  float referenceHeight, float match);

}  // namespace lapdash
