// A UI text label.
#pragma once

#include <string>

#include "platform/ui/text_layout.h"
#include "platform/ui/ui_graphic.h"

namespace lapdash {

// Draws UTF-8 text in its rectangle in DejaVu Sans. Lines break at '\n', and at spaces when
// wordWrap is on; a character the font lacks draws as a box.
class UiText : public UiGraphic {
 public:
  std::string text;                                    // UTF-8
  float fontSize = 40.0f;                              // em size, reference pixels
  TextAlignment alignment = TextAlignment::UpperLeft;  // where the lines sit in the rectangle
  FontStyle fontStyle = FontStyle::Normal;             // regular or bold
  float lineSpacing = 1.0f;                            // multiple of the font's line height
  bool wordWrap = false;                               // break lines to fit the width

  // Sets the text (UTF-8).
  void SetText(const std::string& value) { text = value; }
  // The text.
  const std::string& GetText() const { return text; }
};

// Registers the "Text" kind and its enumerations.
void RegisterUiTextKind();

}  // namespace lapdash
