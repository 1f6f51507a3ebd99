#include "platform/math/random.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>

namespace lapdash {
namespace {

TEST(RandomTest, MatchesThePublishedPcg32Sequence) {
  // The PCG32 reference demo's first outputs for seed 42 on stream 54.
  Random random;
  random.Seed(42, 54);
  const std::uint32_t expected[] = {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u,
                                    0x83d2f293u, 0xbfa4784bu, 0xcbed606eu};
  for (std::uint32_t e : expected)
    EXPECT_EQ(random.NextU32(), e);
}

TEST(RandomTest, SameSeedSameSequenceAndSeedRestarts) {
  Random a(1234), b(1234), c(1235);
  bool anyDifferent = false;
  std::array<std::uint32_t, 64> first{};
  for (auto& value : first) {
    value = a.NextU32();
    EXPECT_EQ(value, b.NextU32());
    anyDifferent |= value != c.NextU32();
  }
  EXPECT_TRUE(anyDifferent);
  a.Seed(1234);
  for (std::uint32_t value : first)
    EXPECT_EQ(a.NextU32(), value);

  // Mixed draws stay in step too: the harness replays depend on it.
  Random d(99), e(99);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(d.Range(0, 7), e.Range(0, 7));
    EXPECT_EQ(d.Range(-1.0f, 1.0f), e.Range(-1.0f, 1.0f));
    EXPECT_EQ(d.Value(), e.Value());
  }
}

TEST(RandomTest, IntRangeIsHalfOpenAndCoversEveryValue) {
  struct Case {
    int min, max;
  };
  const Case cases[] = {{0, 3}, {-5, 5}, {10, 11}, {-100, -90}};
  Random random(5);
  for (const Case& c : cases) {
    const int span = c.max - c.min;
    std::array<int, 16> counts{};
    const int draws = 2000 * span;
    for (int i = 0; i < draws; ++i) {
      int r = random.Range(c.min, c.max);
      ASSERT_GE(r, c.min);
      ASSERT_LT(r, c.max);
      ++counts[r - c.min];
    }
    for (int k = 0; k < span; ++k) {
      EXPECT_GT(counts[k], 1800) << c.min + k;
      EXPECT_LT(counts[k], 2200) << c.min + k;
    }
  }
}

TEST(RandomTest, IntRangeEdgeCases) {
  Random random(3);
  EXPECT_EQ(random.Range(5, 5), 5);
  EXPECT_EQ(random.Range(5, 2), 5);
  for (int i = 0; i < 1000; ++i) {
    int r = random.Range(INT_MIN, INT_MAX);
    ASSERT_LT(r, INT_MAX);
  }
}

TEST(RandomTest, IntRangeHasNoModuloBias) {
  // With a span of 3 * 2^30, taking the draw modulo the span would put half of all results in
  // the lowest third, and scaling the draw without rejecting any would make half of them
  // multiples of 3. Uniform draws have a third of each.
  Random random(17);
  const std::int64_t span = 3ll << 30;
  int lowThird = 0;
  int multiplesOfThree = 0;
  const int draws = 30000;
  for (int i = 0; i < draws; ++i) {
    std::int64_t r =
        static_cast<std::int64_t>(random.Range(INT_MIN, static_cast<int>(INT_MIN + span)));
    ASSERT_LT(r - INT_MIN, span);
    if (r - INT_MIN < (1ll << 30)) ++lowThird;
    if ((r - INT_MIN) % 3 == 0) ++multiplesOfThree;
  }
  EXPECT_NEAR(static_cast<double>(multiplesOfThree) / draws, 1.0 / 3.0, 0.015);
  EXPECT_NEAR(static_cast<double>(lowThird) / draws, 1.0 / 3.0, 0.015);
}

TEST(RandomTest, FloatDrawsStayInTheClosedRange) {
  Random random(8);
  double sum = 0;
  const int draws = 20000;
  for (int i = 0; i < draws; ++i) {
    float v = random.Value();
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
    sum += v;
    float r = random.Range(-2.5f, 7.0f);
    ASSERT_GE(r, -2.5f);
    ASSERT_LE(r, 7.0f);
    float reversed = random.Range(3.0f, 1.0f);
    ASSERT_GE(reversed, 1.0f);
    ASSERT_LE(reversed, 3.0f);
  }
  EXPECT_NEAR(sum / draws, 0.5, 0.01);
  EXPECT_EQ(random.Range(4.0f, 4.0f), 4.0f);
}

}  // namespace
}  // namespace lapdash
