// Laying out a label's text as glyph quads inside its rectangle, with its alignment.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/math/color.h"
#include "platform/ui/font_atlas.h"
#include "platform/ui/ui_draw_list.h"
#include "platform/ui/ui_layout.h"

namespace lapdash {

// Where the lines sit in the rectangle: vertical (Upper, Middle, Lower) and horizontal (Left,
// Center, Right).
enum class TextAlignment : std::uint8_t {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};

// How a text is set.
struct TextStyle {
  int pixelSize = 36;  // em size in window pixels
  FontStyle fontStyle = FontStyle::Normal;
  TextAlignment alignment = TextAlignment::UpperLeft;
  float lineSpacing = 1.0f;  // multiple of the font's line height
  bool wrap = false;         // break lines at spaces to fit the rectangle's width
  Color color = Color::White();
};

// What the layout found: the text's extent and where a caret after the last character goes.
struct TextLayoutResult {
  UiBox bounds;  // the lines' extent (advance boxes), window pixels
  float caretX = 0, caretTop = 0, caretBottom = 0;  // after the last character, window pixels
};

// Appends one quad per visible glyph of text to out (tinted with the style's colour, sampling
// the atlas). Lines break at '\n', and with wrap also at the last space that fits the box's
// width (a word wider than the box breaks between letters); otherwise text runs past the box.
TextLayoutResult LayoutText(FontAtlas& font, const TextStyle& style, const UiBox& box,
                            std::string_view text, std::vector<UiQuad>& out);

}  // namespace lapdash
