#include "platform/ui/text_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/utf8.h"

namespace lapdash {
namespace {

// One line's bytes [begin, end) and where the next line starts.
struct LineSpan {
  std::size_t begin = 0, end = 0, next = 0;
  bool endsWithNewline = false;
};

// The line starting at byte start: up to '\n', or with wrapping, up to the last space that
// keeps it within maxWidth (a word wider than the line breaks between characters).
LineSpan NextLine(FontAtlas& font, const TextStyle& style, std::string_view text, std::size_t start,
                  float maxWidth) {
  LineSpan span{start, text.size(), text.size(), false};
  float pen = 0;
  char32_t previous = 0;
  std::size_t lastSpace = std::string_view::npos;
  for (std::size_t i = start; i < text.size();) {
    const std::size_t at = i;
    const char32_t cp = DecodeUtf8(text, i);
    if (cp == U'\n') {
      span.end = at;
      span.next = i;
      span.endsWithNewline = true;
      return span;
    }
    if (cp == U'\r') continue;
    const float kern = previous ? font.Kerning(previous, cp, style.pixelSize, style.fontStyle) : 0;
    const float advance = font.Glyph(cp, style.pixelSize, style.fontStyle).advance;
    if (style.wrap && cp != U' ' && at > start && pen + kern + advance > maxWidth) {
      if (lastSpace != std::string_view::npos) {
        span.end = lastSpace;
        span.next = lastSpace + 1;
      } else {
        span.end = span.next = at;
      }
      return span;
    }
    if (cp == U' ') lastSpace = at;
    pen += kern + advance;
    previous = cp;
  }
  return span;
}

// The horizontal extent of one line (up to '\n' or the end) from byte index start, pixels from
// the pen's start: the advances, widened to the ink that overhangs at either end.
struct LineExtent {
  float left = 0;   // at most 0
  float right = 0;  // at least the sum of advances
};

// Walks the glyphs of one line, kerning included: calls visit(glyph, pen) with the pen position
// at each glyph, and answers the pen after the last advance.
template <typename Visit>
float WalkLine(FontAtlas& font, const TextStyle& style, std::string_view text, const LineSpan& line,
               float pen, Visit&& visit) {
  char32_t previous = 0;
  for (std::size_t i = line.begin; i < line.end;) {
    const char32_t cp = DecodeUtf8(text, i);
    if (cp == U'\r') continue;
    if (previous) pen += font.Kerning(previous, cp, style.pixelSize, style.fontStyle);
    const AtlasGlyph& glyph = font.Glyph(cp, style.pixelSize, style.fontStyle);
    visit(glyph, pen);
    pen += glyph.advance;
    previous = cp;
  }
  return pen;
}

LineExtent MeasureLine(FontAtlas& font, const TextStyle& style, std::string_view text,
                       const LineSpan& line) {
  LineExtent extent;
  const float pen = WalkLine(font, style, text, line, 0.0f, [&](const AtlasGlyph& glyph, float at) {
    if (glyph.width > 0) {
      extent.left = std::min(extent.left, at + glyph.offsetX);
      extent.right = std::max(extent.right, at + glyph.offsetX + glyph.width);
    }
  });
  extent.right = std::max(extent.right, pen);
  return extent;
}

}  // namespace

TextLayoutResult LayoutText(FontAtlas& font, const TextStyle& style, const UiBox& box,
                            std::string_view text, std::vector<UiQuad>& out) {
  const FontLineMetrics metrics = font.LineMetrics(style.pixelSize, style.fontStyle);
  const float lineHeight = metrics.lineHeight * style.lineSpacing;
  const float maxWidth = box.Width();
  int lines = 1;
  for (LineSpan span = NextLine(font, style, text, 0, maxWidth);
       span.endsWithNewline || span.next < text.size();
       span = NextLine(font, style, text, span.next, maxWidth)) {
    ++lines;
  }
  // The block is the first line's ascent-to-descent plus a line height per further line.
  const float blockHeight = (metrics.ascent - metrics.descent) + lineHeight * (lines - 1);
  const int vertical = static_cast<int>(style.alignment) / 3;
  const int horizontal = static_cast<int>(style.alignment) % 3;
  float top = box.y0;
  if (vertical == 1) top = (box.y0 + box.y1 - blockHeight) * 0.5f;
  if (vertical == 2) top = box.y1 - blockHeight;

  TextLayoutResult result;
  result.bounds = {box.x1, top, box.x0, top + blockHeight};
  const Image* atlas = &font.AtlasImage();
  LineSpan span = NextLine(font, style, text, 0, maxWidth);
  float baseline = std::round(top + metrics.ascent);
  float penX = box.x0;
  for (int line = 0; line < lines; ++line) {
    // Whole pixels, rounded towards the inside for the edge-aligned cases.
    const LineExtent extent = MeasureLine(font, style, text, span);
    const float width = extent.right - extent.left;
    float left = std::ceil(box.x0 - extent.left);
    if (horizontal == 1) left = std::round((box.x0 + box.x1 - width) * 0.5f - extent.left);
    if (horizontal == 2) left = std::floor(box.x1 - extent.right);
    result.bounds.x0 = std::min(result.bounds.x0, left + extent.left);
    result.bounds.x1 = std::max(result.bounds.x1, left + extent.right);
    penX = WalkLine(font, style, text, span, left, [&](const AtlasGlyph& glyph, float at) {
      if (glyph.width <= 0 || glyph.height <= 0) return;
      // Whole pixels, so the bitmap maps texel for pixel onto the window.
      const float x0 = std::round(at + glyph.offsetX);
      const float y0 = baseline + glyph.offsetY;
      UiQuad quad;
      quad.x0 = x0;
      quad.y0 = y0;
      quad.x1 = x0 + glyph.width;
      quad.y1 = y0 + glyph.height;
      // The atlas may have grown since the glyph was placed: read its size now.
      const float w = static_cast<float>(atlas->width), h = static_cast<float>(atlas->height);
      quad.u0 = glyph.atlasX / w;
      quad.v0 = glyph.atlasY / h;
      quad.u1 = (glyph.atlasX + glyph.width) / w;
      quad.v1 = (glyph.atlasY + glyph.height) / h;
      quad.color = style.color;
      quad.image = atlas;
      out.push_back(quad);
    });
    if (line + 1 < lines) {
      span = NextLine(font, style, text, span.next, maxWidth);
      baseline = std::round(baseline + lineHeight);
    }
  }
  result.caretX = penX;
  result.caretTop = baseline - metrics.ascent;
  result.caretBottom = baseline - metrics.descent;
  return result;
}

}  // namespace lapdash
