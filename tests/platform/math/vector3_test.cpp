/*
 * Checks Vector3's arithmetic and its edge rules against small results that can be worked out by
 * hand. Each case builds its own vectors and shares no state, so the cases can run in any order.
 * Results expected to be exact are compared with EXPECT_EQ, and those that may carry rounding go
 * through ApproxEqual, EXPECT_NEAR or EXPECT_FLOAT_EQ.
 */
#include "platform/math/vector3.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>

namespace lapdash {
namespace {

TEST(Vector3Test, NormalizedFollowsTheSmallLengthRule) {
  struct Case {
    Vector3 v, expected;
  };
  // Lengths up to 1e-5 normalize to zero instead of to a direction: {1e-6, 1e-6, 0} is about
  // 1.4e-6 long and gives zero, while 2e-5 along x still gives (1, 0, 0).
  const Case cases[] = {
      {{3, 4, 0}, {0.6f, 0.8f, 0}},   {{0, 0, -7}, {0, 0, -1}}, {{2e-5f, 0, 0}, {1, 0, 0}},
      {{1e-5f, 0, 0}, {0, 0, 0}},  // exactly at the limit: not above it
      {{1e-6f, 1e-6f, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Vector3::ApproxEqual(c.v.Normalized(), c.expected, 1e-6f)) << c.v.ToString();
    Vector3 inPlace = c.v;
    inPlace.Normalize();
    EXPECT_EQ(inPlace, c.v.Normalized());
  }
}

TEST(Vector3Test, CrossFollowsTheLeftHandedAxes) {
  EXPECT_EQ(Vector3::Cross(Vector3::Right(), Vector3::Up()), Vector3::Forward());
  EXPECT_EQ(Vector3::Cross(Vector3::Up(), Vector3::Forward()), Vector3::Right());
  EXPECT_EQ(Vector3::Cross(Vector3::Forward(), Vector3::Right()), Vector3::Up());
  EXPECT_EQ(Vector3::Cross(Vector3::Up(), Vector3::Right()), Vector3::Back());
  Vector3 a(1, 2, 3), b(-4, 0.5f, 2);
  Vector3 c = Vector3::Cross(a, b);
  // The product is perpendicular to both operands: here c is (2.5, -14, 8.5), and its dot product
  // with a is 2.5 - 28 + 25.5 = 0.
  EXPECT_NEAR(Vector3::Dot(c, a), 0.0f, 1e-5f);
  EXPECT_NEAR(Vector3::Dot(c, b), 0.0f, 1e-5f);
}

TEST(Vector3Test, EqualityIsExactAndApproxEqualUsesTheLengthOfTheDifference) {
  // 1.0000001f is stored as the next float above 1, so this is the smallest upward difference that
  // exact equality can see.
  EXPECT_NE(Vector3(1, 0, 0), Vector3(1.0000001f, 0, 0));
  EXPECT_TRUE(Vector3::ApproxEqual(Vector3(1, 0, 0), Vector3(1.0000001f, 0, 0)));
  // Every component is within 1e-5 but the difference is 1.04e-5 long.
  EXPECT_FALSE(Vector3::ApproxEqual(Vector3(), Vector3(6e-6f, 6e-6f, 6e-6f)));
  EXPECT_TRUE(Vector3::ApproxEqual(Vector3(), Vector3(6e-6f, 6e-6f, 6e-6f), 2e-5f));
}

TEST(Vector3Test, LerpClampsAndMoveTowardsLandsExactlyOnTheTarget) {
  Vector3 a(0, 0, 0), b(2, 4, -6);
  EXPECT_EQ(Vector3::Lerp(a, b, 0.5f), Vector3(1, 2, -3));
  EXPECT_EQ(Vector3::Lerp(a, b, 3.0f), b);
  EXPECT_EQ(Vector3::Lerp(a, b, -1.0f), a);
  EXPECT_EQ(Vector3::LerpUnclamped(a, b, 2.0f), Vector3(4, 8, -12));

  Vector3 current(0, 0, 0);
  Vector3 target(3, 4, 0.3f);
  int steps = 0;
  // The step limit ends the loop if MoveTowards never lands exactly on the target, so the test
  // fails instead of hanging.
  while (current != target && steps < 100) {
    Vector3 next = Vector3::MoveTowards(current, target, 0.7f);
    EXPECT_LE(Vector3::Distance(current, next), 0.7f + 1e-5f);
    EXPECT_LE(Vector3::Distance(next, target), Vector3::Distance(current, target));
    current = next;
    ++steps;
  }
  EXPECT_EQ(current, target);
  // Seven full steps cover 4.9 units, and the eighth has only about 0.109 left, so it must stop at
  // the target and not go the full 0.7.
  EXPECT_EQ(steps, 8);  // 5.009 units at 0.7 per step
}

TEST(Vector3Test, ProjectionsAndReflection) {
  // The second vector need not have unit length: the dot product 8 over the squared length 4 gives
  // a factor of 2, hence (0, 4, 0).
  EXPECT_EQ(Vector3::Project({3, 4, 5}, {0, 2, 0}), Vector3(0, 4, 0));
  EXPECT_EQ(Vector3::ProjectOnPlane({3, 4, 5}, {0, 2, 0}), Vector3(3, 0, 5));
  // A zero vector gives no direction to project on, so the projection is zero and, in the next
  // check, the plane form returns its input unchanged.
  EXPECT_EQ(Vector3::Project({3, 4, 5}, Vector3::Zero()), Vector3::Zero());
  EXPECT_EQ(Vector3::ProjectOnPlane({3, 4, 5}, Vector3::Zero()), Vector3(3, 4, 5));
  EXPECT_EQ(Vector3::Reflect({1, -1, 0}, Vector3::Up()), Vector3(1, 1, 0));
  EXPECT_EQ(Vector3::Reflect({0.5f, 0, -2}, Vector3::Forward()), Vector3(0.5f, 0, 2));
}

// The cosine of 1e-4 radians is about 1 - 5e-9, closer to 1 than neighbouring floats are spaced,
// which is why the last check needs a method other than acos.
TEST(Vector3Test, AngleIsInDegreesAndAccurateForSmallAngles) {
  EXPECT_FLOAT_EQ(Vector3::Angle(Vector3::Right(), Vector3::Up()), 90.0f);
  EXPECT_FLOAT_EQ(Vector3::Angle(Vector3::Right(), Vector3::Left()), 180.0f);
  EXPECT_FLOAT_EQ(Vector3::Angle({2, 0, 0}, {1, 1, 0}), 45.0f);
  EXPECT_EQ(Vector3::Angle(Vector3::Zero(), Vector3::Up()), 0.0f);
  // 1e-4 radians: an acos-based angle reads 0 or 0.02 here.
  EXPECT_NEAR(Vector3::Angle({1, 0, 0}, {1, 1e-4f, 0}), 1e-4f * kRad2Deg, 1e-6f);
}

TEST(Vector3Test, ClampMagnitudeKeepsTheDirection) {
  EXPECT_TRUE(Vector3::ApproxEqual(Vector3::ClampMagnitude({3, 4, 0}, 2.5f), {1.5f, 2, 0}));
  EXPECT_EQ(Vector3::ClampMagnitude({0.3f, 0.4f, 0}, 2.5f), Vector3(0.3f, 0.4f, 0));
  float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(Vector3::ClampMagnitude({30, 40, 0}, inf), Vector3(30, 40, 0));
}

TEST(Vector3Test, MinMaxScaleAndIndexing) {
  EXPECT_EQ(Vector3::Min({1, 5, -2}, {3, -1, 0}), Vector3(1, -1, -2));
  EXPECT_EQ(Vector3::Max({1, 5, -2}, {3, -1, 0}), Vector3(3, 5, 0));
  EXPECT_EQ(Vector3::Scale({1, 2, 3}, {2, -1, 0.5f}), Vector3(2, -2, 1.5f));
  Vector3 v(7, 8, 9);
  v[1] = -8;
  EXPECT_EQ(v[0], 7);
  EXPECT_EQ(v[1], -8);
  EXPECT_EQ(v[2], 9);
  v += Vector3(1, 1, 1);
  v *= 2.0f;
  EXPECT_EQ(v, Vector3(16, -14, 20));
  EXPECT_EQ(-v / 2.0f, Vector3(-8, 7, -10));
  EXPECT_EQ(0.5f * v, v * 0.5f);
}

TEST(Vector3Test, IsFiniteCatchesNanAndInfinity) {
  EXPECT_TRUE(Vector3(1, 2, 3).IsFinite());
  EXPECT_FALSE(Vector3(0, std::numeric_limits<float>::quiet_NaN(), 0).IsFinite());
  EXPECT_FALSE(Vector3(0, 0, -std::numeric_limits<float>::infinity()).IsFinite());
}

TEST(Vector3Test, FormatsAsParenthesisedComponents) {
  EXPECT_EQ(Vector3(1, -2.5f, 0).ToString(), "(1, -2.5, 0)");
  EXPECT_EQ(fmt::format("{:.2f}", Vector3(1, -2.5f, 3.14159f)), "(1.00, -2.50, 3.14)");
  // 0.1f widened to double is about 0.10000000149, so the text has to come from the shortest form
  // of the float.
  EXPECT_EQ(Vector3(0.1f, 0, 0).ToString(), "(0.1, 0, 0)");
}

}  // namespace
}  // namespace lapdash
