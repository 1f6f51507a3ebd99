// Capsule sweeps and penetration tests on plain shapes, checked against hand-worked answers and
// against a brute-force reference that samples the path.
#include "platform/physics/capsule_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/math/quaternion.h"

namespace lapdash {
namespace {

WorldShape Box(Vector3 center, Vector3 halfExtents, Quaternion rotation = Quaternion::Identity()) {
  WorldShape s;
  s.kind = ShapeKind::Box;
  s.box = {center, halfExtents, rotation};
  return s;
}

WorldShape Sphere(Vector3 center, float radius) {
  WorldShape s;
  s.kind = ShapeKind::Sphere;
  s.sphere = {center, radius};
  return s;
}

WorldShape Capsule(Vector3 a, Vector3 b, float radius) {
  WorldShape s;
  s.kind = ShapeKind::Capsule;
  s.capsule = {a, b, radius};
  return s;
}

// An upright capsule of total height 2 and radius 0.5 whose centre is at center.
CapsuleShape Runner(Vector3 center) {
  return {center - Vector3(0, 0.5f, 0), center + Vector3(0, 0.5f, 0), 0.5f};
}

struct SweepCase {
  std::string name;
  CapsuleShape capsule;
  Vector3 displacement;
  WorldShape shape;
  float time;      // expected time of impact
  Vector3 normal;  // expected normal (compared exactly when exactNormal)
  bool exactNormal;
};

// Names a case in test output.
void PrintTo(const SweepCase& c, std::ostream* os) {
  *os << c.name;
}

class SweepTable : public ::testing::TestWithParam<SweepCase> {};

TEST_P(SweepTable, FindsTimeAndNormal) {
  const SweepCase& c = GetParam();
  const auto hit = SweepCapsule(c.capsule, c.displacement, c.shape);
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(hit->time, c.time, 1e-5f);
  if (c.exactNormal) {
    EXPECT_EQ(hit->normal, c.normal) << hit->normal.ToString();
  } else {
    EXPECT_TRUE(Vector3::ApproxEqual(hit->normal, c.normal, 1e-4f)) << hit->normal.ToString();
  }
  EXPECT_NEAR(hit->normal.Magnitude(), 1.0f, 1e-6f);
}

const float kS = std::sqrt(0.5f);

INSTANTIATE_TEST_SUITE_P(
    Shapes, SweepTable,
    ::testing::Values(
        // Falling 4 units onto a floor whose top is at y = 0: the bottom sphere (lowest point at
        // y = 2) touches after 2 units.
        SweepCase{"FloorFromAbove",
                  Runner({0, 3, 0}),
                  {0, -4, 0},
                  Box({0, -1, 0}, {10, 1, 10}),
                  0.5f,
                  {0, 1, 0},
                  true},
        SweepCase{"WallFacingMinusX",
                  Runner({0, 1, 0}),
                  {4, 0, 0},
                  Box({3, 0, 0}, {0.5f, 5, 5}),
                  0.5f,
                  {-1, 0, 0},
                  true},
        SweepCase{"WallFacingPlusX",
                  Runner({0, 1, 0}),
                  {-4, 0, 0},
                  Box({-3, 0, 0}, {0.5f, 5, 5}),
                  0.5f,
                  {1, 0, 0},
                  true},
        SweepCase{"CeilingFromBelow",
                  Runner({0, 0, 0}),
                  {0, 10, 0},
                  Box({0, 4, 0}, {5, 1, 5}),
                  0.2f,
                  {0, -1, 0},
                  true},
        // A diagonal move into a wall still gives the wall's exact normal.
        SweepCase{"DiagonalIntoWall",
                  Runner({0, 1, 0}),
                  {4, 0, 4},
                  Box({3, 0, 0}, {0.5f, 5, 50}),
                  0.5f,
                  {-1, 0, 0},
                  true},
        // A yaw of 90 degrees keeps the box axis-aligned: its faces still give exact normals.
        SweepCase{"Yaw90Box",
                  Runner({0, 1, 0}),
                  {4, 0, 0},
                  Box({3, 0, 0}, {5, 5, 0.5f}, Quaternion::Euler(0, 90, 0)),
                  0.5f,
                  {-1, 0, 0},
                  true},
        // The lower sphere meets the box's top edge along z at 45 degrees.
        SweepCase{"EdgeAt45Degrees",
                  Runner({-1 - kS * 0.5f - 1, 0.5f + kS * 0.5f + 1, 0}),
                  {2, -2, 0},
                  Box({0, -1, 0}, {1, 1, 5}),
                  0.5f,
                  {-kS, kS, 0},
                  false},
        // The lower sphere meets the top corner head-on along the diagonal.
        SweepCase{"CornerOfBox",
                  Runner({-2, 1.5f, -2}),
                  {1.5f, -1.5f, 1.5f},
                  Box({0, -1, 0}, {1, 1, 1}),
                  (1.0f - 0.5f / std::sqrt(3.0f)) / 1.5f,
                  {-0.57735027f, 0.57735027f, -0.57735027f},
                  false},
        SweepCase{"SphereHeadOn",
                  Runner({0, 1, 0}),
                  {5, 0, 0},
                  Sphere({4, 1, 0}, 1),
                  0.5f,
                  {-1, 0, 0},
                  false},
        // Two capsules crossing at right angles meet across the cross product of their axes.
        SweepCase{"SuperJumpIntoCeiling",
                  Runner({0, 1, 0}),
                  {0, 600, 0},
                  Box({0, 4, 0}, {5, 0.05f, 5}),
                  (3.95f - 2.0f) / 600.0f,
                  {0, -1, 0},
                  true},
        SweepCase{"ThinWallLongMove",
                  Runner({0, 1, 0}),
                  {1000, 0, 0},
                  Box({10, 1, 0}, {0.01f, 3, 3}),
                  (10 - 0.01f - 0.5f) / 1000.0f,
                  {-1, 0, 0},
                  true},
        // 10,000 units out the same wall gives the same answer.
        SweepCase{"FarFromOrigin",
                  Runner({10000, 10001, 10000}),
                  {4, 0, 0},
                  Box({10003, 10000, 10000}, {0.5f, 5, 5}),
                  0.5f,
                  {-1, 0, 0},
                  true}),
    [](const auto& info) { return info.param.name; });

// Two capsules crossing at right angles meet across the cross product of their axes.
TEST(CapsuleSweep, CrossedCapsulesMeetAcrossAxes) {
  const auto hit =
      SweepCapsule({{0, 0, -1}, {0, 0, 1}, 0.5f}, {0, 4, 0}, Capsule({-1, 3, 0}, {1, 3, 0}, 0.5f));
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(hit->time, 0.5f, 1e-5f);
  EXPECT_TRUE(Vector3::ApproxEqual(hit->normal, {0, -1, 0}, 1e-6f));
  EXPECT_TRUE(Vector3::ApproxEqual(hit->point, {0, 2.5f, 0}, 1e-5f));
}

// A box turned by a tenth of a degree gives its turned face normal, not an exact axis.
TEST(CapsuleSweep, SlightlyTurnedBoxIsNotAnAxis) {
  const Quaternion turn = Quaternion::Euler(0, 0, 0.1f);
  const auto hit = SweepCapsule(Runner({0, 1, 0}), {4, 0, 0}, Box({3, 1, 0}, {0.5f, 1, 5}, turn));
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(hit->time, 0.5f, 1e-3f);
  EXPECT_NE(hit->normal, Vector3(-1, 0, 0));
  EXPECT_TRUE(Vector3::ApproxEqual(hit->normal, -turn.Right(), 1e-6f)) << hit->normal.ToString();
}

TEST(CapsuleSweep, ContactPointLiesOnTheTouchedFace) {
  const auto hit = SweepCapsule(Runner({0, 1, 0}), {4, 0, 0}, Box({3, 0, 0}, {0.5f, 5, 5}));
  ASSERT_TRUE(hit.has_value());
  EXPECT_FLOAT_EQ(hit->point.x, 2.5f);
  EXPECT_GE(hit->point.y, 0.5f - 1e-5f);
  EXPECT_LE(hit->point.y, 1.5f + 1e-5f);
  EXPECT_FLOAT_EQ(hit->point.z, 0.0f);
}

// Starting in contact: moving in is a hit at time 0; moving away or along the face is not.
TEST(CapsuleSweep, StartingInContactDependsOnDirection) {
  const WorldShape floor = Box({0, -1, 0}, {10, 1, 10});
  const CapsuleShape resting = Runner({0, 1, 0});  // bottom exactly on the floor
  const auto into = SweepCapsule(resting, {0.3f, -0.2f, 0}, floor);
  ASSERT_TRUE(into.has_value());
  EXPECT_EQ(into->time, 0.0f);
  EXPECT_EQ(into->normal, Vector3(0, 1, 0));
  EXPECT_FALSE(SweepCapsule(resting, {0, 0.2f, 0}, floor).has_value());
  EXPECT_FALSE(SweepCapsule(resting, {3, 0, 1}, floor).has_value());
  // Slightly inside (within a skin) behaves the same way.
  const CapsuleShape sunk = Runner({0, 0.95f, 0});
  EXPECT_FALSE(SweepCapsule(sunk, {3, 0, 0}, floor).has_value());
  EXPECT_TRUE(SweepCapsule(sunk, {0, -1, 0}, floor).has_value());
}

TEST(CapsuleSweep, MissesWhatIsBesideThePath) {
  EXPECT_FALSE(SweepCapsule(Runner({0, 1, 0}), {10, 0, 0}, Box({5, 1, 3}, {1, 1, 1})).has_value());
  EXPECT_FALSE(SweepCapsule(Runner({0, 1, 0}), {10, 0, 0}, Sphere({5, 1, 1.6f}, 1)).has_value());
  // Stops short of the wall.
  EXPECT_FALSE(
      SweepCapsule(Runner({0, 1, 0}), {1.9f, 0, 0}, Box({3, 0, 0}, {0.5f, 5, 5})).has_value());
}

TEST(CapsulePenetration, ShallowOverlapOfAFloor) {
  const auto p = CapsuleOverlap(Runner({0, 0.8f, 0}), Box({0, -1, 0}, {10, 1, 10}));
  ASSERT_TRUE(p.has_value());
  EXPECT_NEAR(p->depth, 0.2f, 1e-6f);
  EXPECT_EQ(p->direction, Vector3(0, 1, 0));
}

TEST(CapsulePenetration, CoreInsideBoxLeavesByNearestFace) {
  // The capsule's segment lies inside a 4 x 2 x 4 box, nearest to the +x face.
  const auto p = CapsuleOverlap({{1.7f, -0.3f, 0}, {1.7f, 0.3f, 0}, 0.5f}, Box({}, {2, 1, 2}));
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->direction, Vector3(1, 0, 0));
  EXPECT_NEAR(p->depth, 0.3f + 0.5f, 1e-5f);
}

TEST(CapsulePenetration, SpheresAndCapsules) {
  const auto sphere = CapsuleOverlap(Runner({0, 1, 0}), Sphere({0.8f, 1, 0}, 0.5f));
  ASSERT_TRUE(sphere.has_value());
  EXPECT_NEAR(sphere->depth, 0.2f, 1e-6f);
  EXPECT_TRUE(Vector3::ApproxEqual(sphere->direction, {-1, 0, 0}, 1e-6f));
  const auto capsule = CapsuleOverlap(Runner({0, 1, 0}), Capsule({0, 1, 0.6f}, {0, 5, 0.6f}, 0.5f));
  ASSERT_TRUE(capsule.has_value());
  EXPECT_NEAR(capsule->depth, 0.4f, 1e-6f);
  EXPECT_TRUE(Vector3::ApproxEqual(capsule->direction, {0, 0, -1}, 1e-6f));
  EXPECT_FALSE(CapsuleOverlap(Runner({0, 1, 0}), Sphere({2.1f, 1, 0}, 1)).has_value());
}

// ---- Brute-force reference: sample the path and the capsule's segment ----

double PointToShape(Vec3d p, const WorldShape& shape) {
  switch (shape.kind) {
    case ShapeKind::Box: {
      Vector3 axes[3];
      shape.box.rotation.Axes(axes[0], axes[1], axes[2]);
      const Vec3d rel = p - Vec3d(shape.box.center);
      const double h[3] = {shape.box.halfExtents.x, shape.box.halfExtents.y,
                           shape.box.halfExtents.z};
      double sum = 0;
      for (int i = 0; i < 3; ++i) {
        const double c = Vec3d::Dot(rel, Vec3d(axes[i]));
        const double e = std::max(0.0, std::fabs(c) - h[i]);
        sum += e * e;
      }
      return std::sqrt(sum);
    }
    case ShapeKind::Sphere:
      return (p - Vec3d(shape.sphere.center)).Length() - shape.sphere.radius;
    case ShapeKind::Capsule: {
      const Vec3d a(shape.capsule.a), b(shape.capsule.b);
      const Vec3d ab = b - a;
      const double len2 = ab.LengthSquared();
      const double t = len2 > 0 ? std::clamp(Vec3d::Dot(p - a, ab) / len2, 0.0, 1.0) : 0.0;
      return (p - (a + ab * t)).Length() - shape.capsule.radius;
    }
  }
  return 0;
}

// The distance from the capsule's surface to the shape, sampled along the segment; an upper
// bound on the true distance that exceeds it by at most half the sample spacing.
double SampledGap(const CapsuleShape& c, Vec3d offset, const WorldShape& shape, double& spacing) {
  constexpr int kSamples = 64;
  const Vec3d a = Vec3d(c.a) + offset, b = Vec3d(c.b) + offset;
  spacing = (b - a).Length() / kSamples;
  double best = INFINITY;
  for (int i = 0; i <= kSamples; ++i)
    best = std::min(best, PointToShape(a + (b - a) * (i / double(kSamples)), shape));
  return best - c.radius;
}

// Random capsules swept at random shapes: a reported hit has nothing in the way before it and
// touches at its time; a reported miss is clear all the way.
TEST(CapsuleSweep, AgreesWithSampledReference) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> pos(-4, 4), size(0.05f, 2.5f), angle(0, 360), unit(0, 1);
  int hits = 0, misses = 0;
  for (int trial = 0; trial < 900; ++trial) {
    WorldShape shape;
    const int kind = trial % 3;
    if (kind == 0) {
      shape = Box({pos(rng), pos(rng), pos(rng)}, {size(rng), size(rng), size(rng)},
                  trial % 2 ? Quaternion::Euler(angle(rng), angle(rng), angle(rng)) : Quaternion());
    } else if (kind == 1) {
      shape = Sphere({pos(rng), pos(rng), pos(rng)}, size(rng));
    } else {
      shape =
          Capsule({pos(rng), pos(rng), pos(rng)}, {pos(rng), pos(rng), pos(rng)}, size(rng) * 0.5f);
    }
    const Vector3 start(pos(rng) * 3, pos(rng) * 3, pos(rng) * 3);
    const Vector3 axis =
        trial % 4 == 0 ? Vector3(0, 1, 0) : Vector3(pos(rng), pos(rng), pos(rng)).Normalized();
    const float halfLength = unit(rng) * 1.5f;
    const CapsuleShape capsule{start - axis * halfLength, start + axis * halfLength,
                               0.2f + unit(rng)};
    double spacing = 0;
    // Skip starts that may overlap (the sampled gap can exceed the true one by spacing / 2).
    if (SampledGap(capsule, Vec3d(), shape, spacing) <= spacing + 0.01) continue;
    const Vector3 target(pos(rng), pos(rng), pos(rng));
    const Vector3 displacement = (target - start) * (1.0f + unit(rng));
    const auto hit = SweepCapsule(capsule, displacement, shape);
    constexpr int kSteps = 200;
    const double end = hit ? hit->time : 1.0;
    for (int i = 0; i <= kSteps; ++i) {
      const double t = end * i / kSteps;
      const double gap = SampledGap(capsule, Vec3d(displacement) * t, shape, spacing);
      ASSERT_GT(gap, -spacing * 0.5 - 1e-4) << "trial " << trial << " overlaps at t " << t;
    }
    if (hit) {
      ++hits;
      const double gap = SampledGap(capsule, Vec3d(displacement) * hit->time, shape, spacing);
      EXPECT_LT(gap, spacing * 0.5 + 1e-3) << "trial " << trial << " stopped short";
      EXPECT_NEAR(hit->normal.Magnitude(), 1.0f, 1e-5f);
      // The normal points from the shape's surface towards the capsule.
      EXPECT_LT(Vector3::Dot(hit->normal, displacement), 0.0f) << "trial " << trial;
    } else {
      ++misses;
    }
  }
  EXPECT_GT(hits, 120);
  EXPECT_GT(misses, 120);
}

}  // namespace
}  // namespace lapdash
