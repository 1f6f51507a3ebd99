/*
 * Turns characters into coverage bitmaps in one shared RGBA image and remembers where each one
 * sits. A glyph request looks in the cache first; on a miss it loads the faces if that was not yet
 * tried, rasterises into a scratch buffer, finds a place on a shelf and copies the coverage into
 * the alpha channel. When no place is left, the whole atlas is emptied and filled again on demand.
 * The image version tracks pixel changes, while the generation tracks changes that make texture
 * coordinates already handed out stale.
 */
#include "platform/ui/font_atlas.h"

#include <fmt/ranges.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/log/log.h"
#include "platform/res/resources.h"

namespace lapdash {
namespace {

constexpr int kAtlasWidth = 1024;
constexpr int kAtlasStartHeight = 512;
constexpr int kAtlasMaxHeight = 4096;
constexpr int kPadding = 1;  // empty pixels around each glyph, so filtering never bleeds
constexpr int kMinPixelSize = 1;
constexpr int kMaxPixelSize = 512;

// Packs the style into bits 0 to 3, the size from bit 4 and the code point from bit 24. The size
// must already be clamped: 512 needs 10 bits and so stays clear of the code point. 'A' (65) at 16
// pixels, Normal, gives 65 * 2^24 + 256.
std::uint64_t GlyphKey(char32_t codePoint, int pixelSize, FontStyle style) {
  return (static_cast<std::uint64_t>(codePoint) << 24) |
         (static_cast<std::uint64_t>(pixelSize) << 4) | static_cast<std::uint64_t>(style);
}

// An empty file counts as a failure, so the font parser is not handed an empty buffer.
bool ReadFile(const std::string& path, std::vector<unsigned char>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !out.empty();
}

const char* const kSystemFolders[] = {"/usr/share/fonts/truetype/dejavu/",
                                      "/usr/share/fonts/dejavu/", "/usr/share/fonts/TTF/"};

std::vector<std::string> Candidates(const char* fileName, const char* envName) {
  std::vector<std::string> paths;
  // A variable that is set but empty is skipped like an unset one.
  if (const char* env = std::getenv(envName); env && *env) paths.emplace_back(env);
  paths.push_back(Resources::Root() + "/Fonts/" + fileName);
  for (const char* folder : kSystemFolders)
    paths.push_back(std::string(folder) + fileName);
  return paths;
}

}  // namespace

struct FontAtlas::Face {
  // The font info points into these bytes, so they must stay unchanged for as long as the face is
  // used.
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
  int ascent = 0, descent = 0, lineGap = 0;  // font units

  bool Load(const std::string& path) {
    if (!ReadFile(path, data)) return false;
    const int offset = stbtt_GetFontOffsetForIndex(data.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&info, data.data(), offset)) return false;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
    return true;
  }
  // Maps the em square to pixelSize, so ascent to descent may measure more or less than pixelSize.
  float Scale(int pixelSize) const {
    return stbtt_ScaleForMappingEmToPixels(&info, static_cast<float>(pixelSize));
  }
};

FontAtlas::FontAtlas() {
  atlas_.width = kAtlasWidth;
  atlas_.height = kAtlasStartHeight;
  atlas_.rgba.assign(static_cast<std::size_t>(kAtlasWidth) * kAtlasStartHeight * 4, 0);
  // Atlas pixels are white; only alpha carries coverage, so the quad's tint is the text colour.
  for (std::size_t i = 0; i < atlas_.rgba.size(); i += 4)
    atlas_.rgba[i] = atlas_.rgba[i + 1] = atlas_.rgba[i + 2] = 255;
  atlas_.version = 1;
}

FontAtlas::FontAtlas(std::vector<std::string> regularFiles) : FontAtlas() {
  regularFiles_ = std::move(regularFiles);
}

// Defined here because destroying the unique_ptr members needs the complete Face type, which the
// header only declares.
FontAtlas::~FontAtlas() = default;

std::vector<std::string> FontAtlas::RegularCandidates() {
  return Candidates("DejaVuSans.ttf", "LAPDASH_FONT");
}

void FontAtlas::EnsureLoaded() {
  if (loadTried_) return;
  // Set before the attempt, so a failed load is neither repeated nor logged again for each glyph.
  loadTried_ = true;
  const bool usual = regularFiles_.empty();
  const std::vector<std::string> files = usual ? RegularCandidates() : regularFiles_;
  for (const std::string& path : files) {
    auto face = std::make_unique<Face>();
    if (face->Load(path)) {
      regular_ = std::move(face);
      break;
    }
  }
  if (!regular_) {
    LogErrorFormat(
        "UI font: DejaVuSans.ttf not found or unreadable (looked in {}); text draws as "
        "boxes",
        fmt::join(files, ", "));
    return;
  }
  // A missing bold face is not an error: FaceFor then answers the regular one for bold text.
  if (!usual) return;
  for (const std::string& path : Candidates("DejaVuSans-Bold.ttf", "LAPDASH_FONT_BOLD")) {
    auto face = std::make_unique<Face>();
    if (face->Load(path)) {
      bold_ = std::move(face);
      break;
    }
  }
}

bool FontAtlas::HasFont() {
  EnsureLoaded();
  return regular_ != nullptr;
}

// Null means no face at all, since bold is only looked for once a regular face has loaded. Callers
// must handle null.
FontAtlas::Face* FontAtlas::FaceFor(FontStyle style) {
  EnsureLoaded();
  if (style == FontStyle::Bold && bold_) return bold_.get();
  return regular_.get();
}

FontLineMetrics FontAtlas::LineMetrics(int pixelSize, FontStyle style) {
  pixelSize = std::clamp(pixelSize, kMinPixelSize, kMaxPixelSize);
  const Face* face = FaceFor(style);
  if (!face) {
    const float size = static_cast<float>(pixelSize);
    return {0.8f * size, -0.2f * size, 1.2f * size};
  }
  const float scale = face->Scale(pixelSize);
  return {face->ascent * scale, face->descent * scale,
          (face->ascent - face->descent + face->lineGap) * scale};
}

float FontAtlas::Kerning(char32_t left, char32_t right, int pixelSize, FontStyle style) {
  const Face* face = FaceFor(style);
  if (!face) return 0.0f;
  pixelSize = std::clamp(pixelSize, kMinPixelSize, kMaxPixelSize);
  // The font's pair tables are slow to search: keep each pair's value in font units.
  const std::uint64_t key = (static_cast<std::uint64_t>(left) << 33) |
                            (static_cast<std::uint64_t>(right) << 2) |
                            static_cast<std::uint64_t>(style);
  // The key leaves out the pixel size because the cached value is in font units and is scaled on
  // the way out. Pairs without kerning are cached too, as 0.
  auto it = kerning_.find(key);
  if (it == kerning_.end()) {
    const int units =
        stbtt_GetCodepointKernAdvance(&face->info, static_cast<int>(left), static_cast<int>(right));
    it = kerning_.emplace(key, units).first;
  }
  return it->second == 0 ? 0.0f : it->second * face->Scale(pixelSize);
}

// Ends every reference that Glyph has returned. The height stays as grown, and the kerning cache
// is kept because it does not depend on the atlas.
void FontAtlas::Clear() {
  glyphs_.clear();
  shelfX_ = shelfY_ = shelfHeight_ = 0;
  std::fill(atlas_.rgba.begin(), atlas_.rgba.end(), 0);
  for (std::size_t i = 0; i < atlas_.rgba.size(); i += 4)
    atlas_.rgba[i] = atlas_.rgba[i + 1] = atlas_.rgba[i + 2] = 255;
  ++atlas_.version;
  ++generation_;
}

// Fills shelves left to right, each as tall as its tallest glyph plus padding. With shelfX_ at
// 1000, a glyph 30 wide needs 31 pixels, so it starts a new shelf at x = 0. False means too wide,
// or no room left at the maximum height.
bool FontAtlas::Place(int width, int height, int& x, int& y) {
  const int w = width + kPadding, h = height + kPadding;
  if (w > kAtlasWidth) return false;
  if (shelfX_ + w > kAtlasWidth) {  // next shelf
    shelfY_ += shelfHeight_;
    shelfX_ = 0;
    shelfHeight_ = 0;
  }
  while (shelfY_ + h > atlas_.height) {
    if (atlas_.height >= kAtlasMaxHeight) return false;
    // Grow downwards: existing glyphs keep their pixel places (texture coordinates are worked
    // out from the size when quads are made).
    const std::size_t oldSize = atlas_.rgba.size();
    atlas_.height *= 2;
    // Texture coordinates divide by the height: a glyph at y = 100 moves from 100/512 to 100/1024
    // although its pixels stay put.
    ++generation_;
    atlas_.rgba.resize(static_cast<std::size_t>(atlas_.width) * atlas_.height * 4, 0);
    for (std::size_t i = oldSize; i < atlas_.rgba.size(); i += 4)
      atlas_.rgba[i] = atlas_.rgba[i + 1] = atlas_.rgba[i + 2] = 255;
  }
  x = shelfX_;
  y = shelfY_;
  shelfX_ += w;
  shelfHeight_ = std::max(shelfHeight_, h);
  return true;
}

// The returned reference holds until the atlas is cleared, which a later call for another glyph
// may do, so use or copy it before asking again.
const AtlasGlyph& FontAtlas::Glyph(char32_t codePoint, int pixelSize, FontStyle style) {
  pixelSize = std::clamp(pixelSize, kMinPixelSize, kMaxPixelSize);
  const std::uint64_t key = GlyphKey(codePoint, pixelSize, style);
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;

  AtlasGlyph glyph;
  int bitmapWidth = 0, bitmapHeight = 0;
  const Face* face = FaceFor(style);
  const int glyphIndex = face ? stbtt_FindGlyphIndex(&face->info, static_cast<int>(codePoint)) : 0;
  const bool blank = codePoint == U' ' || codePoint == U'\t' || codePoint == 0xA0;
  if (face && (glyphIndex != 0 || blank)) {
    const float scale = face->Scale(pixelSize);
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&face->info, glyphIndex, &advance, &bearing);
    glyph.advance = advance * scale;
    int ix0 = 0, iy0 = 0, ix1 = 0, iy1 = 0;
    stbtt_GetGlyphBitmapBox(&face->info, glyphIndex, scale, scale, &ix0, &iy0, &ix1, &iy1);
    bitmapWidth = std::max(0, ix1 - ix0);
    bitmapHeight = std::max(0, iy1 - iy0);
    glyph.offsetX = static_cast<float>(ix0);
    glyph.offsetY = static_cast<float>(iy0);
    scratch_.assign(static_cast<std::size_t>(bitmapWidth) * bitmapHeight, 0);
    if (bitmapWidth > 0 && bitmapHeight > 0) {
      stbtt_MakeGlyphBitmap(&face->info, scratch_.data(), bitmapWidth, bitmapHeight, bitmapWidth,
                            scale, scale, glyphIndex);
    }
  } else {
    // No glyph (or no font): a hollow box of about a capital letter's size stands in for it.
    const FontLineMetrics metrics = LineMetrics(pixelSize, style);
    // The minimum of 3 keeps a hole inside a one-pixel border. Without a font, 20 pixels gives a
    // box 10 wide and 14 high (16 * 0.85, rounded), with an advance of 12.
    bitmapWidth = std::max(3, static_cast<int>(std::lround(pixelSize * 0.5f)));
    bitmapHeight = std::max(3, static_cast<int>(std::lround(metrics.ascent * 0.85f)));
    const int line = std::max(1, pixelSize / 16);
    scratch_.assign(static_cast<std::size_t>(bitmapWidth) * bitmapHeight, 0);
    for (int y = 0; y < bitmapHeight; ++y) {
      for (int x = 0; x < bitmapWidth; ++x) {
        const bool edge =
            x < line || y < line || x >= bitmapWidth - line || y >= bitmapHeight - line;
        if (edge) scratch_[static_cast<std::size_t>(y) * bitmapWidth + x] = 255;
      }
    }
    glyph.offsetX = std::max(1.0f, pixelSize * 0.05f);
    glyph.offsetY = -static_cast<float>(bitmapHeight);
    glyph.advance = bitmapWidth + 2.0f * glyph.offsetX;
    glyph.missing = true;
  }

  if (bitmapWidth > 0 && bitmapHeight > 0) {
    int x = 0, y = 0;
    if (!Place(bitmapWidth, bitmapHeight, x, y)) {
      // The atlas is full: start again with an empty one (the glyphs in use come back on demand).
      Clear();
      // Failing on an empty atlas means the glyph itself is too large. Its zero size is cached
      // with its advance, so text keeps its spacing and the error is not logged again while the
      // entry lasts.
      if (!Place(bitmapWidth, bitmapHeight, x, y)) {
        LogErrorFormat("UI font: a glyph of {} pixels does not fit the atlas", pixelSize);
        bitmapWidth = bitmapHeight = 0;
      }
    }
    glyph.atlasX = x;
    glyph.atlasY = y;
    for (int row = 0; row < bitmapHeight; ++row) {
      for (int col = 0; col < bitmapWidth; ++col) {
        const std::size_t at =
            (static_cast<std::size_t>(y + row) * atlas_.width + (x + col)) * 4 + 3;
        atlas_.rgba[at] = scratch_[static_cast<std::size_t>(row) * bitmapWidth + col];
      }
    }
    // The generation stays as it is here, because adding a glyph does not move those already
    // placed.
    ++atlas_.version;
  }
  glyph.width = bitmapWidth;
  glyph.height = bitmapHeight;
  // Inserted only after placing, since Clear empties this map and would drop an entry made
  // earlier.
  return glyphs_.emplace(key, glyph).first->second;
}

}  // namespace lapdash
