// A UI text input field: focus on press, typing, backspace, a placeholder and a length limit.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/ui_binding.h"
#include "platform/ui/ui_selectable.h"

namespace lapdash {

class UiText;

// Takes typed text while focused. A press on it focuses it; Return, Escape or a press anywhere
// else ends the edit. Its text shows in textComponent; placeholder shows only while the text is
// empty. Without them set, the first child label named "Placeholder" is the placeholder and the
// first other label below it shows the text.
class UiInputField : public UiSelectable {
 public:
  std::string text;                 // UTF-8
  int characterLimit = 0;           // most characters (code points, not bytes); 0: no limit
  UiText* textComponent = nullptr;  // the label that shows the text
  UiText* placeholder = nullptr;    // the label shown while the text is empty
  Color caretColor{0.2f, 0.2f, 0.2f, 1.0f};  // the caret's colour while focused
  float caretBlinkRate = 0.85f;              // caret blinks per second of real time; 0: steady
  UiBinding onChange;  // called after each change with the new text (for text operations)

  // Sets the text, cut to the character limit; calls the change hooks when it changed.
  void SetText(const std::string& value);
  // The text.
  const std::string& GetText() const { return text; }
  // Whether it takes typing now.
  bool IsFocused() const { return focused_; }
  // Adds a listener called with the new text after each change.
  void AddOnValueChanged(std::function<void(const std::string&)> listener) {
    changeListeners_.push_back(std::move(listener));
  }
  // Adds a listener called with the text when an edit ends (Return, Escape, a press elsewhere).
  void AddOnEndEdit(std::function<void(const std::string&)> listener) {
    endEditListeners_.push_back(std::move(listener));
  }

  // Finds the labels left unset and shows the text.
  void Awake() override;
  // Ends the edit and drops press and focus.
  void OnDisable() override;

 private:
  friend class UiSystem;
  // Applies this frame's typing and Backspace (while focused); true when the text changed.
  bool ApplyTyping(const std::string& typed, bool backspace);
  // Puts the text in its label and shows the placeholder only while it is empty.
  void ShowText();
  // Calls the change hooks.
  void NotifyChanged();
  // Ends the edit and calls the end-edit listeners.
  void EndEdit();

  bool focused_ = false;
  std::vector<std::function<void(const std::string&)>> changeListeners_;
  std::vector<std::function<void(const std::string&)>> endEditListeners_;
};

// Registers the "InputField" kind.
void RegisterUiInputFieldKind();

}  // namespace lapdash
