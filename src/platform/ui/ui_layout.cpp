/*
 * Places UI rectangles and computes the canvas scale, each result depending only on the arguments.
 */
#include "platform/ui/ui_layout.h"

#include <algorithm>
#include <cmath>

namespace lapdash {

UiBox LayoutChildBox(const UiBox& parent, const UiRectLayout& layout, float scale) {
  // Work with y up (parent bottom at y1): flip by negating, so the fields read as authored.
  const float parentMinX = parent.x0, parentMaxX = parent.x1;
  const float parentMinY = -parent.y1, parentMaxY = -parent.y0;
  const float spanX = parentMaxX - parentMinX, spanY = parentMaxY - parentMinY;
  const float anchorMinX = parentMinX + spanX * layout.anchorMin[0];
  const float anchorMinY = parentMinY + spanY * layout.anchorMin[1];
  const float anchorMaxX = parentMinX + spanX * layout.anchorMax[0];
  const float anchorMaxY = parentMinY + spanY * layout.anchorMax[1];
  // Anchors that coincide leave sizeDelta alone to set the size. In a 1000 by 500 parent at the
  // origin, with centred anchors and pivot, no offset, sizeDelta 100 by 100 and scale 2, the size
  // is 200 by 200 and the box spans x 400 to 600, y 150 to 350.
  const float width = (anchorMaxX - anchorMinX) + layout.sizeDelta[0] * scale;
  const float height = (anchorMaxY - anchorMinY) + layout.sizeDelta[1] * scale;
  // The pivot sits at the same fraction between the anchors, moved by the anchored position.
  const float pivotX =
      anchorMinX + (anchorMaxX - anchorMinX) * layout.pivot[0] + layout.anchoredPosition[0] * scale;
  const float pivotY =
      anchorMinY + (anchorMaxY - anchorMinY) * layout.pivot[1] + layout.anchoredPosition[1] * scale;
  const float minX = pivotX - width * layout.pivot[0];
  const float minY = pivotY - height * layout.pivot[1];
  return UiBox{minX, -(minY + height), minX + width, -minY};
}

UiVec2 PivotPoint(const UiBox& box, const UiVec2& pivot) {
  // Pivot y counts up from the bottom edge, so it is subtracted from y1.
  return {box.x0 + box.Width() * pivot[0], box.y1 - box.Height() * pivot[1]};
}

float CanvasScale(float windowWidth, float windowHeight, float referenceWidth,
                  float referenceHeight, float match) {
  // Keeps the divisions and logarithms below defined.
  if (windowWidth <= 0 || windowHeight <= 0 || referenceWidth <= 0 || referenceHeight <= 0) {
    return 1.0f;
  }
  const float t = std::clamp(match, 0.0f, 1.0f);
  const float logWidth = std::log2(windowWidth / referenceWidth);
  const float logHeight = std::log2(windowHeight / referenceHeight);
  // Ratios of 2 and 0.5 at match 0.5 have logs 1 and -1, which blend to 0 and a scale of 1; a
  // plain average would give 1.25.
  return std::exp2(logWidth + (logHeight - logWidth) * t);
}

}  // namespace lapdash
