#include "platform/ui/text_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/utf8.h"

namespace lapdash {
namespace {

// The horizontal extent of one line (up to '\n' or the end) from byte index start, pixels from
// the pen's start: the advances, widened to the ink that overhangs at either end.
struct LineExtent {
  float left = 0;   // at most 0
  float right = 0;  // at least the sum of advances
};

LineExtent MeasureLine(FontAtlas& font, const TextStyle& style, std::string_view text,
                       std::size_t start) {
  LineExtent extent;
  float pen = 0;
  char32_t previous = 0;
  for (std::size_t i = start; i < text.size();) {
    const char32_t cp = DecodeUtf8(text, i);
    if (cp == U'\n') break;
    if (cp == U'\r') continue;
    if (previous) pen += font.Kerning(previous, cp, style.pixelSize, style.fontStyle);
    const AtlasGlyph& glyph = font.Glyph(cp, style.pixelSize, style.fontStyle);
    if (glyph.width > 0) {
      extent.left = std::min(extent.left, pen + glyph.offsetX);
      extent.right = std::max(extent.right, pen + glyph.offsetX + glyph.width);
    }
    pen += glyph.advance;
    previous = cp;
  }
  extent.right = std::max(extent.right, pen);
  return extent;
}

}  // namespace

TextLayoutResult LayoutText(FontAtlas& font, const TextStyle& style, const UiBox& box,
                            std::string_view text, std::vector<UiQuad>& out) {
  const FontLineMetrics metrics = font.LineMetrics(style.pixelSize, style.fontStyle);
  const float lineHeight = metrics.lineHeight * style.lineSpacing;
  int lines = 1;
  for (char c : text) {
    if (c == '\n') ++lines;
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
  std::size_t lineStart = 0;
  float baseline = std::round(top + metrics.ascent);
  float penX = box.x0;
  for (int line = 0; line < lines; ++line) {
    // Whole pixels, rounded towards the inside for the edge-aligned cases.
    const LineExtent extent = MeasureLine(font, style, text, lineStart);
    const float width = extent.right - extent.left;
    float left = std::ceil(box.x0 - extent.left);
    if (horizontal == 1) left = std::round((box.x0 + box.x1 - width) * 0.5f - extent.left);
    if (horizontal == 2) left = std::floor(box.x1 - extent.right);
    result.bounds.x0 = std::min(result.bounds.x0, left + extent.left);
    result.bounds.x1 = std::max(result.bounds.x1, left + extent.right);
    penX = left;
    char32_t previous = 0;
    std::size_t i = lineStart;
    while (i < text.size()) {
      const char32_t cp = DecodeUtf8(text, i);
      if (cp == U'\n') break;
      if (cp == U'\r') continue;
      if (previous) penX += font.Kerning(previous, cp, style.pixelSize, style.fontStyle);
      const AtlasGlyph& glyph = font.Glyph(cp, style.pixelSize, style.fontStyle);
      if (glyph.width > 0 && glyph.height > 0) {
        // Whole pixels, so the bitmap maps texel for pixel onto the window.
        const float x0 = std::round(penX + glyph.offsetX);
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
      }
      penX += glyph.advance;
      previous = cp;
    }
    lineStart = i;
    if (line + 1 < lines) baseline = std::round(baseline + lineHeight);
  }
  result.caretX = penX;
  result.caretTop = baseline - metrics.ascent;
  result.caretBottom = baseline - metrics.descent;
  return result;
}

}  // namespace lapdash
