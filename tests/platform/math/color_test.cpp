/*
 * Checks how Color blends, multiplies, defaults and prints, with each test building its own
 * values.
 */
#include "platform/math/color.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace lapdash {
namespace {

TEST(ColorTest, LerpClampsEveryChannelIncludingAlpha) {
  Color from(0.2f, 0.4f, 1.0f, 0.0f);
  Color to(1.0f, 0.0f, 0.5f, 1.0f);
  Color mid = Color::Lerp(from, to, 0.5f);
  EXPECT_FLOAT_EQ(mid.r, 0.6f);
  EXPECT_FLOAT_EQ(mid.g, 0.2f);
  EXPECT_FLOAT_EQ(mid.b, 0.75f);
  EXPECT_FLOAT_EQ(mid.a, 0.5f);
  EXPECT_EQ(Color::Lerp(from, to, 1.0f), to);
  EXPECT_EQ(Color::Lerp(from, to, 7.0f), to);
  EXPECT_EQ(Color::Lerp(from, to, -7.0f), from);
  // Alpha has no cap in the unclamped form: 0 + (1 - 0) * 2 = 2.
  EXPECT_FLOAT_EQ(Color::LerpUnclamped(from, to, 2.0f).a, 2.0f);
}

TEST(ColorTest, FadingTheAlphaKeepsTheHue) {
  // Both ends share the same red, green and blue, so only alpha moves: 1 + (0 - 1) * 0.25 = 0.75.
  Color faded = Color::Lerp(Color::Red(), Color::Red().WithAlpha(0), 0.25f);
  EXPECT_EQ(faded, Color(1, 0, 0, 0.75f));
  EXPECT_NE(faded, Color::Red());
  EXPECT_EQ(Color::White() * Color(0.5f, 0.25f, 1, 1), Color(0.5f, 0.25f, 1, 1));
  EXPECT_EQ(Color(), Color::Black());
}

TEST(ColorTest, FormatsAsRgba) {
  EXPECT_EQ(fmt::format("{}", Color::Gray()), "RGBA(0.5, 0.5, 0.5, 1)");
  // The format spec applies to each channel in turn.
  EXPECT_EQ(fmt::format("{:.3f}", Color::Clear()), "RGBA(0.000, 0.000, 0.000, 0.000)");
}

}  // namespace
}  // namespace lapdash
