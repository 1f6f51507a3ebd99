// The UI's font: DejaVu Sans (regular and bold) rasterised on demand, per pixel size, into one
// glyph atlas image that the renderer samples for text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/res/image.h"

namespace lapdash {

// A font face's style.
enum class FontStyle : std::uint8_t { Normal, Bold };

// One rasterised glyph: where it is in the atlas and where it sits relative to the pen.
struct AtlasGlyph {
  int atlasX = 0, atlasY = 0;  // top-left corner in the atlas, pixels
  int width = 0, height = 0;   // bitmap size in pixels (0 for blanks)
  float offsetX = 0;           // bitmap's left edge from the pen, pixels
  float offsetY = 0;           // bitmap's top edge from the baseline, pixels (y down)
  float advance = 0;           // pen advance, pixels
  bool missing = false;        // the font has no such glyph: a box stands in for it
};

// Vertical metrics of a face at one pixel size, in pixels.
struct FontLineMetrics {
  float ascent = 0;      // baseline to the top of the tallest letters (positive)
  float descent = 0;     // baseline to the bottom of descenders (negative)
  float lineHeight = 0;  // baseline to baseline
};

// Finds, loads and rasterises the UI font. Missing font files and missing glyphs draw boxes.
class FontAtlas {
 public:
  // Looks for the font in the usual places (RegularCandidates).
  FontAtlas();
  // Looks for the regular face only in these files, in order, and for no bold face.
  explicit FontAtlas(std::vector<std::string> regularFiles);
  ~FontAtlas();
  FontAtlas(const FontAtlas&) = delete;
  FontAtlas& operator=(const FontAtlas&) = delete;

  // The font files looked for, in order: $LAPDASH_FONT (regular) first, then the assets'
  // Fonts/ folder, then the system's DejaVu folders.
  static std::vector<std::string> RegularCandidates();

  // Whether a regular face was loaded (loading happens on first use; a failure logs one line).
  bool HasFont();
  // The glyph of a character at a pixel size (the em size), rasterised on first use.
  const AtlasGlyph& Glyph(char32_t codePoint, int pixelSize, FontStyle style);
  // The kerning between two characters at a pixel size, pixels (usually negative or 0).
  float Kerning(char32_t left, char32_t right, int pixelSize, FontStyle style);
  // The vertical metrics at a pixel size.
  FontLineMetrics LineMetrics(int pixelSize, FontStyle style);
  // The atlas: white pixels whose alpha is the glyph coverage.
  const Image& AtlasImage() const { return atlas_; }
  // Grows when the atlas grows or starts over, which moves texture coordinates of glyphs
  // already laid out: quads made before then must be made again.
  std::uint32_t Generation() const { return generation_; }

 private:
  struct Face;
  void EnsureLoaded();
  Face* FaceFor(FontStyle style);
  bool Place(int width, int height, int& x, int& y);
  void Clear();

  std::unique_ptr<Face> regular_;
  std::unique_ptr<Face> bold_;
  std::vector<std::string> regularFiles_;  // empty: the usual places
  bool loadTried_ = false;
  Image atlas_;
  std::unordered_map<std::uint64_t, AtlasGlyph> glyphs_;
  std::unordered_map<std::uint64_t, int> kerning_;  // pair value in font units, by pair and style
  std::vector<unsigned char> scratch_;              // one glyph's coverage
  std::uint32_t generation_ = 0;
  int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;  // the shelf packer's cursor
};

}  // namespace lapdash
