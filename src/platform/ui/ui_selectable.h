// What buttons and input fields share: the interactable flag and the colour tint of their
// graphic for the normal, pressed and disabled states.
#pragma once

#include "platform/core/component.h"
#include "platform/math/color.h"

namespace lapdash {

class UiGraphic;

// A UI control that takes presses while interactable. Its target graphic (by default the first
// image or label on the same object) is drawn with its colour times the state's colour.
class UiSelectable : public Component {
 public:
  bool interactable = true;                        // takes presses; false shows disabledColor
  Color normalColor = Color::White();              // tint while idle
  Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};   // tint while held down
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};  // tint while not interactable
  UiGraphic* targetGraphic = nullptr;              // null: the first graphic on the object

  // Makes the control take presses or not.
  void SetInteractable(bool value) { interactable = value; }
  // Whether the control takes presses (its own flag).
  bool IsInteractable() const { return interactable; }
  // Whether a press that went down on it is held.
  bool IsPressed() const { return pressed_; }

  // Drops a held press and the focus: hidden controls take no input.
  void OnDisable() override;

 private:
  friend class UiSystem;
  bool pressed_ = false;
};

}  // namespace lapdash
