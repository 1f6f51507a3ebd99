// What UI images and text labels share: a colour and whether they catch presses.
#pragma once

#include "platform/core/component.h"
#include "platform/math/color.h"

namespace lapdash {

// A drawn UI element. Its colour is multiplied by the tint of a button or input field that
// targets it (their normal, pressed and disabled colours).
class UiGraphic : public Component {
 public:
  Color color = Color::White();  // tint (images) or text colour (labels)
  bool raycastTarget = true;     // catches presses: ones on it never reach what lies below

  // Sets the colour.
  void SetColor(Color value) { color = value; }
  // The colour.
  Color GetColor() const { return color; }
  // The colour as drawn: the colour times the state tint of the control targeting it.
  Color DrawnColor() const { return color * stateTint_; }

 private:
  friend class UiSystem;
  Color stateTint_ = Color::White();
};

}  // namespace lapdash
