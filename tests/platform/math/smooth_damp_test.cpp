#include "platform/math/smooth_damp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lapdash {
namespace {

constexpr float kNoSpeedLimit = std::numeric_limits<float>::infinity();

// The critically damped spring x'' = -w^2 (x - target) - 2 w x' with w = 2 / smoothTime,
// solved exactly: with e = x - target, e(t) = (e0 + (v0 + w e0) t) e^(-w t) and
// v(t) = (v0 - w t (v0 + w e0)) e^(-w t).
struct Spring {
  double x0, target, v0, smoothTime;

  double Omega() const { return 2.0 / smoothTime; }
  double Position(double t) const {
    double e0 = x0 - target;
    return target + (e0 + (v0 + Omega() * e0) * t) * std::exp(-Omega() * t);
  }
  double Velocity(double t) const {
    double e0 = x0 - target;
    return (v0 - Omega() * t * (v0 + Omega() * e0)) * std::exp(-Omega() * t);
  }
};

// Cases whose exact path never crosses the target, so the no-overshoot stop stays out of it.
const Spring kSprings[] = {
    {0, 10, 0, 0.5},   // from rest
    {5, -3, 4, 0.3},   // moving away from the target at the start
    {0, 1, -2, 1.0},   // moving away, slow spring
    {2, 0, -3, 0.25},  // moving towards it, but not fast enough to pass it
};

TEST(SmoothDampTest, FollowsTheClosedFormSpringOverManySmallSteps) {
  const float dt = 1.0f / 1000.0f;
  for (const Spring& s : kSprings) {
    float x = static_cast<float>(s.x0);
    float v = static_cast<float>(s.v0);
    double scale = std::fabs(s.x0 - s.target) + std::fabs(s.v0) * s.smoothTime;
    int steps = static_cast<int>(4.0 * s.smoothTime / dt);
    for (int i = 1; i <= steps; ++i) {
      x = SmoothDamp(x, static_cast<float>(s.target), v, static_cast<float>(s.smoothTime),
                     kNoSpeedLimit, dt);
      double t = i * static_cast<double>(dt);
      ASSERT_NEAR(x, s.Position(t), 2e-3 * scale) << "x0 " << s.x0 << " step " << i;
      ASSERT_NEAR(v, s.Velocity(t), 2e-3 * scale / s.smoothTime) << "x0 " << s.x0 << " step " << i;
    }
  }
}

TEST(SmoothDampTest, VectorFormFollowsTheSameSpringOnEveryAxis) {
  const float dt = 1.0f / 1000.0f;
  // One spring per axis, all with the same smoothing time.
  const Spring sx{0, 10, 0, 0.5}, sy{5, -3, 12, 0.5}, sz{-1, -1, 0, 0.5};
  Vector3 x(0, 5, -1);
  Vector3 v(0, 12, 0);
  for (int i = 1; i <= 2000; ++i) {
    x = SmoothDamp(x, Vector3(10, -3, -1), v, 0.5f, kNoSpeedLimit, dt);
    double t = i * static_cast<double>(dt);
    ASSERT_NEAR(x.x, sx.Position(t), 2e-2) << i;
    ASSERT_NEAR(x.y, sy.Position(t), 2e-2) << i;
    ASSERT_NEAR(x.z, sz.Position(t), 1e-6) << i;
    ASSERT_NEAR(v.y, sy.Velocity(t), 5e-2) << i;
  }
}

TEST(SmoothDampTest, MaxSpeedLimitsTheSpeedBothForms) {
  const float dt = 1.0f / 60.0f;
  const float maxSpeed = 2.0f;
  float x = 0, v = 0;
  Vector3 p, pv;
  const Vector3 direction = Vector3(1, 2, -2) / 3.0f;
  float fastest = 0, fastestVector = 0;
  for (int i = 0; i < 300; ++i) {
    float next = SmoothDamp(x, 100.0f, v, 0.5f, maxSpeed, dt);
    Vector3 nextP = SmoothDamp(p, direction * 100.0f, pv, 0.5f, maxSpeed, dt);
    fastest = std::fmax(fastest, (next - x) / dt);
    fastestVector = std::fmax(fastestVector, Vector3::Distance(nextP, p) / dt);
    x = next;
    p = nextP;
  }
  // It does get up to the limit: stepping at 1/60 s settles about omega * dt / 4 (1.7%) below
  // the continuous spring's cruising speed of exactly maxSpeed.
  EXPECT_LE(fastest, maxSpeed * 1.001f);
  EXPECT_GT(fastest, maxSpeed * 0.975f);
  EXPECT_LE(fastestVector, maxSpeed * 1.001f);
  EXPECT_GT(fastestVector, maxSpeed * 0.975f);
  EXPECT_NEAR(v, maxSpeed, 0.05f);
  EXPECT_NEAR(pv.Magnitude(), maxSpeed, 0.05f);
  EXPECT_TRUE(Vector3::ApproxEqual(pv.Normalized(), direction, 1e-4f));
}

TEST(SmoothDampTest, NeverPassesTheTargetAndStopsOnIt) {
  const float dt = 1.0f / 60.0f;
  // Rushing at the target far faster than the spring would brake.
  float x = 0, v = 50;
  bool reached = false;
  for (int i = 0; i < 120; ++i) {
    x = SmoothDamp(x, 1.0f, v, 0.3f, kNoSpeedLimit, dt);
    ASSERT_LE(x, 1.0f) << i;
    if (x == 1.0f) {
      reached = true;
      EXPECT_EQ(v, 0.0f) << i;
    }
  }
  EXPECT_TRUE(reached);

  Vector3 p(0, 0, 0), pv(0, 0, -40);
  const Vector3 target(0, 0, -1);
  for (int i = 0; i < 120; ++i) {
    p = SmoothDamp(p, target, pv, 0.3f, kNoSpeedLimit, dt);
    ASSERT_GE(p.z, -1.0f) << i;
  }
  EXPECT_EQ(p, target);
  EXPECT_EQ(pv, Vector3::Zero());
}

TEST(SmoothDampTest, ZeroDeltaTimeChangesNothing) {
  float v = 3;
  EXPECT_EQ(SmoothDamp(2.0f, 10.0f, v, 0.5f, kNoSpeedLimit, 0.0f), 2.0f);
  EXPECT_EQ(v, 3.0f);
  float still = 0;
  EXPECT_EQ(SmoothDamp(4.0f, 4.0f, still, 0.5f, kNoSpeedLimit, 0.0f), 4.0f);
  EXPECT_EQ(still, 0.0f);
  Vector3 pv(1, 0, 0);
  EXPECT_EQ(SmoothDamp(Vector3(1, 2, 3), Vector3::Zero(), pv, 0.5f, kNoSpeedLimit, 0.0f),
            Vector3(1, 2, 3));
  EXPECT_EQ(pv, Vector3(1, 0, 0));
}

TEST(SmoothDampTest, ZeroSmoothTimeSnapsWithoutBlowingUp) {
  float v = 0;
  float x = SmoothDamp(0.0f, 5.0f, v, 0.0f, kNoSpeedLimit, 1.0f / 60.0f);
  EXPECT_NEAR(x, 5.0f, 1e-3f);
  EXPECT_TRUE(std::isfinite(v));
  Vector3 pv;
  Vector3 p = SmoothDamp(Vector3(), Vector3(5, 0, 0), pv, -1.0f, kNoSpeedLimit, 1.0f / 60.0f);
  EXPECT_TRUE(Vector3::ApproxEqual(p, Vector3(5, 0, 0), 1e-3f));
  EXPECT_TRUE(pv.IsFinite());
}

}  // namespace
}  // namespace lapdash
