/*
 * Keeps an input field's text, labels and hooks in step. SetText and ApplyTyping edit the text
 * under the character limit and, on a change, go through NotifyChanged, which refreshes the labels
 * before calling the binding and then the listeners. Awake fills in unset labels before the text
 * is first shown, and EndEdit hands the text to its own listeners when focus ends.
 */
#include "platform/ui/ui_input_field.h"

#include "platform/core/engine.h"
#include "platform/reflect/kind_builder.h"
#include "platform/ui/ui_graphic.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/ui_text.h"
#include "platform/ui/utf8.h"

namespace lapdash {
namespace {

// The first label at or below t (depth first) that matches.
template <typename Match>
UiText* FindLabel(Transform& t, Match match) {
  // Each child is tested before its own subtree; a label on t itself is not considered.
  for (Transform* child : t.Children()) {
    if (UiText* own = child->GetObject().GetComponent<UiText>(); own && match(*own)) return own;
    if (UiText* found = FindLabel(*child, match)) return found;
  }
  return nullptr;
}

}  // namespace

void UiInputField::Awake() {
  if (!placeholder) {
    placeholder =
        FindLabel(GetTransform(), [](UiText& t) { return t.GetObject().name == "Placeholder"; });
  }
  // Searched after the placeholder, which the match excludes; in the other order the placeholder
  // could be taken as the text label.
  if (!textComponent) {
    textComponent = FindLabel(GetTransform(), [this](UiText& t) { return &t != placeholder; });
  }
  // Text over the limit is cut here without calling the change hooks.
  if (characterLimit > 0) {
    text.resize(Utf8PrefixBytes(text, static_cast<std::size_t>(characterLimit)));
  }
  ShowText();
}

void UiInputField::ShowText() {
  if (textComponent && textComponent->text != text) textComponent->text = text;
  if (placeholder) placeholder->SetEnabled(text.empty());
}

void UiInputField::OnDisable() {
  UiSelectable::OnDisable();
  EndEdit();
}

void UiInputField::SetText(const std::string& value) {
  const std::size_t keep = characterLimit > 0
                               ? Utf8PrefixBytes(value, static_cast<std::size_t>(characterLimit))
                               : value.size();
  // Compares only the part that is kept: with limit 3 and text "abc", setting "abcdef" changes
  // nothing and calls no hooks.
  if (text.size() == keep && text.compare(0, keep, value, 0, keep) == 0) return;
  text.assign(value, 0, keep);
  NotifyChanged();
}

bool UiInputField::ApplyTyping(const std::string& typed, bool backspace) {
  bool changed = false;
  // Backspace goes first and so frees room: at limit 3, "abc" with Backspace and typed "de"
  // becomes "abd".
  if (backspace && !text.empty()) {
    PopBackUtf8(text);
    changed = true;
  }
  if (!typed.empty()) {
    std::size_t count = characterLimit > 0 ? CountUtf8Characters(text) : 0;
    for (std::size_t i = 0; i < typed.size();) {
      const std::size_t start = i;
      const char32_t cp = DecodeUtf8(typed, i);
      // Control characters (newlines, tabs, delete) are keys, not text.
      if (cp < 0x20 || cp == 0x7F) continue;
      if (characterLimit > 0 && count >= static_cast<std::size_t>(characterLimit)) break;
      // A replacement character that was really typed takes three bytes and is copied below; a
      // length of one means a byte that did not decode.
      if (cp == kReplacementCharacter && i - start == 1) {
        AppendUtf8(text, cp);  // a malformed byte stands as one replacement character
      } else {
        text.append(typed, start, i - start);
      }
      ++count;
      changed = true;
    }
  }
  if (changed) NotifyChanged();
  return changed;
}

void UiInputField::NotifyChanged() {
  ShowText();
  if (onChange.IsSet()) onChange.Call(*this, &text);
  const std::size_t count = changeListeners_.size();
  for (std::size_t i = 0; i < count && i < changeListeners_.size(); ++i)
    changeListeners_[i](text);
}

void UiInputField::EndEdit() {
  if (!focused_) return;
  // Cleared before the listeners run, so if one disables the field, the nested EndEdit returns at
  // once.
  focused_ = false;
  const std::size_t count = endEditListeners_.size();
  for (std::size_t i = 0; i < count && i < endEditListeners_.size(); ++i)
    endEditListeners_[i](text);
}

void RegisterUiInputFieldKind() {
  RegisterKind<UiInputField>("InputField")
      .Field("text", &UiInputField::text)
      .Field("characterLimit", &UiInputField::characterLimit)
      .Field("textComponent", &UiInputField::textComponent)
      .Field("placeholder", &UiInputField::placeholder)
      .Field("caretColor", &UiInputField::caretColor)
      .Field("caretBlinkRate", &UiInputField::caretBlinkRate)
      .Field<bool>("interactable", &UiInputField::interactable)
      .Field<Color>("normalColor", &UiInputField::normalColor)
      .Field<Color>("pressedColor", &UiInputField::pressedColor)
      .Field<Color>("disabledColor", &UiInputField::disabledColor)
      .Field<UiGraphic*>("targetGraphic", &UiInputField::targetGraphic)
      .Operation("SetText", &UiInputField::SetText);
  AddUiBindingFields("onChange", &UiInputField::onChange);
}

}  // namespace lapdash
