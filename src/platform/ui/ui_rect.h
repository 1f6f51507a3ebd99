// A UI rectangle: where an object of a canvas sits inside its parent's rectangle.
#pragma once

#include "platform/core/component.h"
#include "platform/ui/ui_layout.h"

namespace lapdash {

// Anchors, pivot, position and size of a UI object (see UiRectLayout). An object under a canvas
// without one fills its parent. The transform's local scale (x, y) scales the rectangle and its
// children about the pivot; the transform's position is not used.
class UiRect : public Component {
 public:
  UiVec2 anchorMin{0.5f, 0.5f};         // lower-left anchor, fraction of the parent
  UiVec2 anchorMax{0.5f, 0.5f};         // upper-right anchor, fraction of the parent
  UiVec2 pivot{0.5f, 0.5f};             // fraction of the rectangle the position refers to
  UiVec2 anchoredPosition{0.0f, 0.0f};  // pivot's offset from the anchors, reference pixels (y up)
  UiVec2 sizeDelta{100.0f, 100.0f};     // size beyond the anchors' span, reference pixels

  // The layout fields as one value.
  UiRectLayout Layout() const { return {anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta}; }
  // The rectangle in window pixels at the last layout (scaled by the transforms).
  const UiBox& ScreenBox() const { return screenBox_; }

 private:
  friend class UiSystem;
  UiBox screenBox_;
};

// Registers the "UiRect" kind.
void RegisterUiRectKind();

}  // namespace lapdash
