/*
 * Checks the scalar float helpers against values worked out by hand, mostly in tables whose
 * failure text names the inputs. Exact equality is used where a result must land on a value, and a
 * tolerance where rounding is accepted. The tests share no state.
 */
#include "platform/math/mathf.h"

#include <gtest/gtest.h>

namespace lapdash {
namespace {

TEST(MathfTest, LerpClampsTAndHitsTheEndExactly) {
  EXPECT_EQ(Lerp(2.0f, 4.0f, 0.25f), 2.5f);
  EXPECT_EQ(Lerp(2.0f, 4.0f, -0.5f), 2.0f);
  EXPECT_EQ(Lerp(2.0f, 4.0f, 1.5f), 4.0f);
  EXPECT_EQ(LerpUnclamped(2.0f, 4.0f, 1.5f), 5.0f);
  // a + (b - a) * 1 loses b here; the end of a tween must still land on it.
  EXPECT_EQ(Lerp(1e8f, 1.0f, 1.0f), 1.0f);
}

TEST(MathfTest, InverseLerpClampsAndHandlesAnEmptyRange) {
  EXPECT_EQ(InverseLerp(2.0f, 4.0f, 3.0f), 0.5f);
  // A range may run downwards: (3.5 - 4) / (2 - 4) = 0.25.
  EXPECT_EQ(InverseLerp(4.0f, 2.0f, 3.5f), 0.25f);
  EXPECT_EQ(InverseLerp(2.0f, 4.0f, 9.0f), 1.0f);
  EXPECT_EQ(InverseLerp(2.0f, 4.0f, -9.0f), 0.0f);
  // Equal ends would give 0 / 0, so the answer is fixed at 0 instead of NaN.
  EXPECT_EQ(InverseLerp(3.0f, 3.0f, 3.0f), 0.0f);
}

TEST(MathfTest, MoveTowardsStepsWithoutOvershooting) {
  struct Case {
    float current, target, maxDelta, expected;
  };
  const Case cases[] = {
      {0, 10, 3, 3}, {0, 2, 3, 2}, {5, 0, 2, 3}, {5, 4.5f, 2, 4.5f}, {1, 1, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MoveTowards(c.current, c.target, c.maxDelta), c.expected)
        << c.current << " -> " << c.target << " by " << c.maxDelta;
  }
}

TEST(MathfTest, RepeatAndDeltaAngleWrapDegrees) {
  struct Case {
    float t, repeat;
  };
  const Case repeats[] = {{370, 10}, {-90, 270}, {720, 0}, {-360, 0}, {359.5f, 359.5f}};
  for (const Case& c : repeats)
    EXPECT_FLOAT_EQ(Repeat(c.t, 360.0f), c.repeat) << c.t;
  // In float, -1e-7 + 360 rounds to 360 itself, so a plain wrap would break the half-open range
  // [0, 360).
  EXPECT_GE(Repeat(-1e-7f, 360.0f), 0.0f);
  EXPECT_LT(Repeat(-1e-7f, 360.0f), 360.0f);

  struct DeltaCase {
    float a, b, delta;
  };
  // Exactly half a turn is ambiguous. It reads as +180 from either side, so results lie in (-180,
  // 180].
  const DeltaCase deltas[] = {{10, 350, -20}, {350, 10, 20}, {0, 180, 180},
                              {0, -180, 180}, {0, 540, 180}, {90, 90, 0}};
  for (const DeltaCase& c : deltas)
    EXPECT_FLOAT_EQ(DeltaAngle(c.a, c.b), c.delta) << c.a << " " << c.b;
  EXPECT_FLOAT_EQ(MoveTowardsAngle(350.0f, 10.0f, 5.0f), 355.0f);
  // The blend is 350 + 20 * 0.5 = 360, and it is not wrapped back to 0.
  EXPECT_FLOAT_EQ(LerpAngle(350.0f, 10.0f, 0.5f), 360.0f);
}

TEST(MathfTest, ApproximatelyIsAbsoluteNearZeroAndRelativeForLargeValues) {
  EXPECT_TRUE(Approximately(1.0f, 1.0f + 1e-6f));
  EXPECT_TRUE(Approximately(0.0f, 1e-6f));
  EXPECT_FALSE(Approximately(1.0f, 1.001f));
  // A gap of 0.5 passes here because it is tiny beside 1e6, while 0.001 beside 1 fails above.
  EXPECT_TRUE(Approximately(1e6f, 1e6f + 0.5f));
  EXPECT_FALSE(Approximately(1e6f, 1e6f + 4.0f));
}

TEST(MathfTest, SignTreatsZeroAsPositive) {
  EXPECT_EQ(Sign(0.0f), 1.0f);
  EXPECT_EQ(Sign(3.0f), 1.0f);
  EXPECT_EQ(Sign(-0.5f), -1.0f);
}

TEST(MathfTest, SinCosDegreesIsExactAtRightAngles) {
  struct Case {
    float degrees, sin, cos;
  };
  const Case cases[] = {{0, 0, 1},   {90, 1, 0},  {180, 0, -1}, {270, -1, 0}, {-90, -1, 0},
                        {450, 1, 0}, {720, 0, 1}, {-360, 0, 1}, {-180, 0, -1}};
  for (const Case& c : cases) {
    float s, co;
    SinCosDegrees(c.degrees, s, co);
    // Exact on purpose: 90 degrees has no exact value in radians, so a plain cosine would leave a
    // small remainder instead of 0.
    EXPECT_EQ(s, c.sin) << c.degrees;
    EXPECT_EQ(co, c.cos) << c.degrees;
  }
  float s45, c45;
  SinCosDegrees(45.0f, s45, c45);
  EXPECT_EQ(s45, c45);
  float s30, c30;
  SinCosDegrees(30.0f, s30, c30);
  EXPECT_NEAR(s30, 0.5f, 1e-7f);
  EXPECT_NEAR(c30, 0.8660254f, 1e-7f);
}

}  // namespace
}  // namespace lapdash
