// A UI button: calls its bound operation and its listeners when pressed.
#pragma once

#include <functional>
#include <vector>

#include "platform/ui/ui_binding.h"
#include "platform/ui/ui_selectable.h"

namespace lapdash {

// Pressed when the pointer goes down and then up on it while it is interactable (and shown);
// then the scene file's onPress call runs, then the listeners game code added.
class UiButton : public UiSelectable {
 public:
  UiBinding onPress;  // set in scene files as onPressTarget, onPressOperation, onPressInt, ...

  // Adds a listener called on every press, after the scene file's call.
  void AddOnPress(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
  // Removes every listener added by game code.
  void ClearOnPress() { listeners_.clear(); }
  // Presses the button as a pointer would (nothing when not interactable).
  void Press();
  // Presses so far.
  int PressCount() const { return pressCount_; }
  // Sets the interactable flag from an int (scene-file calls have no bool): 0 off, else on.
  void SetInteractableInt(int value) { SetInteractable(value != 0); }

 private:
  std::vector<std::function<void()>> listeners_;
  int pressCount_ = 0;
};

// Registers the "Button" kind.
void RegisterUiButtonKind();

}  // namespace lapdash
