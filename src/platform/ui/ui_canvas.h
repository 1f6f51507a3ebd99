// The root of a UI tree: scales the reference resolution to the window.
#pragma once

#include "platform/core/component.h"

namespace lapdash {

// On a root object: its children are UI rectangles laid out over the whole window. The window's
// width and height ratios to the reference size are blended in log space by
// matchWidthOrHeight (0: width only, 1: height only) to give window pixels per reference pixel.
class UiCanvas : public Component {
 public:
  float referenceWidth = 1080.0f;   // the layout's design width, reference pixels
  float referenceHeight = 1920.0f;  // the layout's design height, reference pixels
  float matchWidthOrHeight = 0.5f;  // 0 follows the width, 1 the height, between blends
  int sortOrder = 0;                // canvases draw in increasing order (ties: enable order)

  // Window pixels per reference pixel at the last layout.
  float Scale() const { return scale_; }

  // Joins the UI system's canvases.
  void OnEnable() override;
  // Leaves them.
  void OnDisable() override;

 private:
  friend class UiSystem;
  float scale_ = 1.0f;
};

// Registers the "Canvas" kind.
void RegisterUiCanvasKind();

}  // namespace lapdash
