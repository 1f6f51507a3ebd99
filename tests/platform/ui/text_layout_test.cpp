// The font atlas and text layout: Turkish and Latin letters have real glyphs, a missing glyph
// draws a box, and glyph quads land inside the label's rectangle where its alignment puts them.
#include "platform/ui/text_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/log/log.h"
#include "platform/ui/utf8.h"

namespace lapdash {
namespace {

// The sum of coverage (alpha) of a glyph's cell in the atlas.
int Coverage(const FontAtlas& font, const AtlasGlyph& g) {
  // The image is fetched again on each call, so the sum reads the atlas as it is now, even after
  // it has grown or been redrawn.
  const Image& atlas = font.AtlasImage();
  int sum = 0;
  for (int y = g.atlasY; y < g.atlasY + g.height; ++y) {
    // Pixels are four bytes each and row by row, so alpha is byte 3 of pixel y * width + x. The
    // cast comes before the multiplication, so the index is computed in std::size_t and not in
    // int.
    for (int x = g.atlasX; x < g.atlasX + g.width; ++x)
      sum += atlas.rgba[(static_cast<std::size_t>(y) * atlas.width + x) * 4 + 3];
  }
  return sum;
}

TEST(FontAtlas, EveryTurkishAndLatinLetterHasItsOwnGlyph) {
  FontAtlas font;
  ASSERT_TRUE(font.HasFont()) << "DejaVu Sans is part of the set-up";
  std::string letters = "çÇğĞıİöÖşŞüÜ";
  for (char c = 'A'; c <= 'Z'; ++c)
    letters += c;
  for (char c = 'a'; c <= 'z'; ++c)
    letters += c;
  letters += "0123456789.,:!?-+%";
  // Size 40 matches the loop below, so the box and the letters are asked for under the same
  // conditions. If this code point had a real glyph, the ASSERT would stop the test before the
  // letter checks lost their meaning.
  const AtlasGlyph box = font.Glyph(0xE000, 40, FontStyle::Normal);  // private use: no glyph
  ASSERT_TRUE(box.missing);
  for (FontStyle style : {FontStyle::Normal, FontStyle::Bold}) {
    // The loop has no step of its own: DecodeUtf8 moves i past the bytes it read, so a two-byte
    // letter such as ç is visited once and not once per byte.
    for (std::size_t i = 0; i < letters.size();) {
      std::string one;
      const char32_t cp = DecodeUtf8(letters, i);
      // The code point is encoded again so that a failure message shows the letter itself.
      AppendUtf8(one, cp);
      const AtlasGlyph& g = font.Glyph(cp, 40, style);
      EXPECT_FALSE(g.missing) << one;
      EXPECT_GT(g.width * g.height, 0) << one;
      // 255 * 4 = 1020 is the ink of four fully opaque pixels. A cell with a size but nothing
      // drawn in it would pass the width and height check above and fail here.
      EXPECT_GT(Coverage(font, g), 255 * 4) << one << " has (almost) no ink";
      EXPECT_GT(g.advance, 0) << one;
    }
  }
  // The dotted and dotless i differ, and the capitals with marks differ from the bare ones.
  const auto bitmapHeight = [&](char32_t cp) {
    return font.Glyph(cp, 40, FontStyle::Normal).height;
  };
  // Height is compared because a mark adds rows to the bitmap. If İ were drawn with the glyph of
  // I, both heights would be equal and the strict comparison would fail.
  EXPECT_GT(bitmapHeight(U'İ'), bitmapHeight(U'I'));
  EXPECT_GT(bitmapHeight(U'i'), bitmapHeight(U'ı'));
  EXPECT_GT(bitmapHeight(U'Ç'), bitmapHeight(U'C'));
}

TEST(FontAtlas, MissingGlyphsDrawABoxAndTheAtlasGrowsWithoutLosingGlyphs) {
  FontAtlas font;
  const AtlasGlyph box = font.Glyph(0xE123, 30, FontStyle::Normal);
  EXPECT_TRUE(box.missing);
  EXPECT_GT(box.width, 0);
  EXPECT_GT(box.advance, 0);
  // The box must leave visible ink as well as take up space, or missing letters would show as
  // gaps.
  EXPECT_GT(Coverage(font, box), 0);

  // Glyph's result is copied, not held by reference, because the loop below adds many glyphs
  // before the test ends.
  const AtlasGlyph first = font.Glyph(U'ğ', 24, FontStyle::Normal);
  const int firstInk = Coverage(font, first);
  // The version is kept as a plain number, since the image it belongs to changes while the atlas
  // grows.
  const std::uint32_t version = font.AtlasImage().version;
  // Many large glyphs fill the first atlas page.
  for (char32_t cp = U'A'; cp <= U'z'; ++cp)
    font.Glyph(cp, 200, FontStyle::Normal);
  // The loop asked for the 58 code points from A (65) to z (122) at 200 pixels, which must push
  // the atlas past a height of 512.
  EXPECT_GT(font.AtlasImage().height, 512);
  EXPECT_GT(font.AtlasImage().version, version);
  // The glyph is looked up afresh instead of through first, so growth may move its cell. What must
  // not change is the ink found there.
  EXPECT_EQ(Coverage(font, font.Glyph(U'ğ', 24, FontStyle::Normal)), firstInk);
}

TEST(FontAtlas, WithoutAFontFileTextDrawsBoxesAfterOneErrorLine) {
  std::vector<std::string> errors;
  // The sink is added before the font is built, so an error logged during construction is caught
  // as well as one logged on first use. It holds errors by reference and must be removed while
  // that vector still exists.
  const int sink = AddLogSink([&](LogLevel level, std::string_view text) {
    if (level == LogLevel::Error) errors.emplace_back(text);
  });
  // Two ways to fail: a path that does not exist, and a file that is text and not a font.
  FontAtlas font({"/nonexistent/DejaVuSans.ttf", LAPDASH_SOURCE_DIR "/CMakeLists.txt"});
  EXPECT_FALSE(font.HasFont());
  TextStyle style;
  style.alignment = TextAlignment::MiddleCenter;
  std::vector<UiQuad> quads;
  LayoutText(font, style, {0, 0, 400, 100}, "Işık", quads);
  EXPECT_FALSE(font.HasFont());
  // Removed ahead of the first ASSERT, which can leave the test early and would otherwise leave a
  // sink pointing at a dead vector.
  RemoveLogSink(sink);
  // "Işık" is four letters in six UTF-8 bytes, so a count of 6 would mean that bytes were laid out
  // instead of characters.
  ASSERT_EQ(quads.size(), 4u) << "a box per letter";
  EXPECT_TRUE(font.Glyph(U'I', style.pixelSize, FontStyle::Normal).missing);
  // Two unusable candidates and four boxes still add up to a single error line, so drawing text
  // without a font does not flood the log.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("/nonexistent/DejaVuSans.ttf"), std::string::npos) << errors[0];
}

// Pairs an alignment with the sides it should touch, so the checks below pick their case from
// plain numbers instead of decoding the enum.
struct AlignCase {
  TextAlignment alignment;
  int horizontal;  // 0 left, 1 centre, 2 right
  int vertical;    // 0 upper, 1 middle, 2 lower
};

TEST(TextLayout, GlyphsStayInsideTheRectangleWhereTheAlignmentPutsThem) {
  FontAtlas font;
  // 600 wide and 300 high, set away from the origin so that a layout that ignored the box's own
  // position would fail.
  const UiBox box{100, 200, 700, 500};
  const AlignCase cases[] = {
      {TextAlignment::UpperLeft, 0, 0},    {TextAlignment::UpperCenter, 1, 0},
      {TextAlignment::UpperRight, 2, 0},   {TextAlignment::MiddleLeft, 0, 1},
      {TextAlignment::MiddleCenter, 1, 1}, {TextAlignment::MiddleRight, 2, 1},
      {TextAlignment::LowerLeft, 0, 2},    {TextAlignment::LowerCenter, 1, 2},
      {TextAlignment::LowerRight, 2, 2},
  };
  for (const AlignCase& c : cases) {
    TextStyle style;
    style.pixelSize = 40;
    style.alignment = c.alignment;
    style.color = Color::Red();
    std::vector<UiQuad> quads;
    LayoutText(font, style, box, "Gülşen İğdır\nçok", quads);
    // 6 letters in Gülşen, 5 in İğdır and 3 in çok make 14; the space and the line break add no
    // quad.
    ASSERT_EQ(quads.size(), 14u) << "one quad per visible letter";
    // The bounds start inside out, so the first quad replaces all four and the later ones widen
    // them.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const UiQuad& q : quads) {
      EXPECT_EQ(q.image, &font.AtlasImage());
      EXPECT_EQ(q.color, Color::Red());
      // Texture coordinates must span a real area and run the same way as the screen edges,
      // neither empty nor mirrored.
      EXPECT_GT(q.u1, q.u0);
      EXPECT_GT(q.v1, q.v0);
      x0 = std::min(x0, q.x0);
      y0 = std::min(y0, q.y0);
      x1 = std::max(x1, q.x1);
      y1 = std::max(y1, q.y1);
    }
    // The nine alignments share these checks, so the enum's number in the message tells which one
    // failed.
    const int id = static_cast<int>(c.alignment);
    EXPECT_GE(x0, box.x0) << id;
    EXPECT_LE(x1, box.x1) << id;
    EXPECT_GE(y0, box.y0) << id;
    EXPECT_LE(y1, box.y1) << id;
    // Where the ink sits: next to the edge asked for, or centred within a few pixels.
    const float slack = 8.0f;
    if (c.horizontal == 0) {
      EXPECT_LT(x0 - box.x0, slack) << id;
    }
    if (c.horizontal == 2) {
      EXPECT_LT(box.x1 - x1, slack) << id;
    }
    if (c.horizontal == 1) {
      // The centre asked for is (100 + 700) / 2 = 400, so the middle of the ink may lie between
      // 392 and 408.
      EXPECT_NEAR((x0 + x1) / 2, (box.x0 + box.x1) / 2, slack) << id;
    }
    if (c.vertical == 0) {
      // Twice the sideways slack: a line of text is taller than the ink in it, so letters do not
      // reach right up to the edge.
      EXPECT_LT(y0 - box.y0, 16.0f) << id;
    }
    if (c.vertical == 2) {
      EXPECT_LT(box.y1 - y1, 16.0f) << id;
    }
    if (c.vertical == 1) {
      EXPECT_NEAR((y0 + y1) / 2, (box.y0 + box.y1) / 2, slack) << id;
    }
  }
}

TEST(TextLayout, LinesStackDownwardsAndTheCaretFollowsTheLastCharacter) {
  FontAtlas font;
  TextStyle style;
  style.pixelSize = 30;
  std::vector<UiQuad> oneLine, twoLines;
  const UiBox box{0, 0, 1000, 1000};
  const TextLayoutResult a = LayoutText(font, style, box, "Ab", oneLine);
  const TextLayoutResult b = LayoutText(font, style, box, "Ab\nAb", twoLines);
  ASSERT_EQ(twoLines.size(), 4u);
  // Quads 0 and 2 are both the letter A, so they share the same side gap and their left edges can
  // be compared directly. Quad 1 or 3 would not do.
  EXPECT_FLOAT_EQ(twoLines[2].x0, twoLines[0].x0) << "each line starts at the left edge";
  EXPECT_GT(twoLines[2].y0, twoLines[0].y0 + 25) << "the second line is a line lower";
  // The caret belongs after the last letter's advance. The one pixel allows for ink that reaches
  // slightly past it.
  EXPECT_GT(a.caretX, oneLine.back().x1 - 1);
  EXPECT_GT(b.caretTop, a.caretTop);
  std::vector<UiQuad> empty;
  const TextLayoutResult none = LayoutText(font, style, box, "", empty);
  EXPECT_TRUE(empty.empty());
  // With no text there is no quad to follow, so the caret falls back to the left edge of the box,
  // which is 0 here.
  EXPECT_FLOAT_EQ(none.caretX, 0.0f);
}

// The distinct top edges of the line boxes the quads fall on (one per line of text).
int LineCount(const std::vector<UiQuad>& quads, float lineHeight) {
  std::vector<float> baselines;
  for (const UiQuad& q : quads) {
    // Rows are counted from y = 0, so the text must be laid out from the top of a box that starts
    // there. With a line height of 50, bottom edges at 38 and 88 give rows 0 and 1.
    const float row = std::floor(q.y1 / lineHeight);
    if (std::find(baselines.begin(), baselines.end(), row) == baselines.end()) {
      baselines.push_back(row);
    }
  }
  return static_cast<int>(baselines.size());
}

TEST(TextLayout, WordWrapBreaksAtSpacesToFitTheWidth) {
  FontAtlas font;
  TextStyle style;
  style.pixelSize = 40;
  const UiBox box{100, 0, 400, 1000};  // 300 wide: about a dozen letters
  const std::string text = "Bugün hava çok güzel ve yarış başlıyor";
  std::vector<UiQuad> unwrapped;
  // Wrapping is still off here. This run proves that the text is too long for the box and supplies
  // the letter count for the wrapped runs.
  LayoutText(font, style, box, text, unwrapped);
  EXPECT_GT(unwrapped.back().x1, box.x1) << "without wrapping the line runs past the box";

  style.wrap = true;
  for (TextAlignment alignment : {TextAlignment::UpperLeft, TextAlignment::UpperRight}) {
    style.alignment = alignment;
    std::vector<UiQuad> wrapped;
    LayoutText(font, style, box, text, wrapped);
    EXPECT_EQ(wrapped.size(), unwrapped.size()) << "the same letters, only the spaces go";
    const float lineHeight = font.LineMetrics(40, FontStyle::Normal).lineHeight;
    // The text has 38 characters, and at about a dozen to a line that needs three rows or more.
    EXPECT_GE(LineCount(wrapped, lineHeight), 3);
    for (const UiQuad& q : wrapped) {
      // Both edges matter: a line that is too long sticks out on the right when aligned left, and
      // on the left when aligned right.
      EXPECT_GE(q.x0, box.x0);
      EXPECT_LE(q.x1, box.x1);
    }
  }
  // A word wider than the box breaks between letters rather than running out.
  std::vector<UiQuad> word;
  // Wrapping stays on from above, but the loop left the alignment at UpperRight, so it is set
  // back.
  style.alignment = TextAlignment::UpperLeft;
  LayoutText(font, style, {0, 0, 100, 1000}, "Çekoslovakyalılaştıramadıklarımızdan", word);
  // The word has 36 letters, so breaking inside it neither drops a letter nor adds a hyphen.
  EXPECT_EQ(word.size(), 36u);
  for (const UiQuad& q : word)
    EXPECT_LE(q.x1, 100.0f);
}

TEST(TextLayout, KerningPullsPairsTogether) {
  FontAtlas font;
  TextStyle style;
  style.pixelSize = 60;
  std::vector<UiQuad> quads;
  LayoutText(font, style, {0, 0, 1000, 1000}, "AV", quads);
  ASSERT_EQ(quads.size(), 2u);
  const AtlasGlyph& a = font.Glyph(U'A', 60, FontStyle::Normal);
  const AtlasGlyph& v = font.Glyph(U'V', 60, FontStyle::Normal);
  // Taking A's offset from its left edge gives back the pen position where A began. Adding A's
  // advance and V's offset gives the place where V would start without kerning.
  const float unkerned = quads[0].x0 - a.offsetX + a.advance + v.offsetX;
  // The margin of 1.5 pixels is more than rounding to whole pixels could explain, so the shift has
  // to come from kerning.
  EXPECT_LT(quads[1].x0, unkerned - 1.5f) << "V tucks under A";
}

}  // namespace
}  // namespace lapdash
