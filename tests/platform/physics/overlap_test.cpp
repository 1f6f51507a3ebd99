// Overlap tests between shapes: hand cases at the boundaries, and random cases against slow
// references (sampling for distances, vertices and edges for boxes).
#include "platform/physics/overlap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace lapdash {
namespace {

BoxFrame Box(Vector3 center, Vector3 half, Vector3 euler = {}) {
  return MakeBoxFrame({center, half, Quaternion::Euler(euler)});
}

TEST(OverlapTest, BoundaryCases) {
  // Touching counts as overlapping; a hair apart does not.
  EXPECT_TRUE(SphereSphereOverlap({{0, 0, 0}, 1}, {{2, 0, 0}, 1}));
  EXPECT_FALSE(SphereSphereOverlap({{0, 0, 0}, 1}, {{2.001f, 0, 0}, 1}));
  const BoxFrame cube = Box({}, {1, 1, 1});
  EXPECT_TRUE(SphereBoxOverlap({{2, 0, 0}, 1}, cube));
  EXPECT_FALSE(SphereBoxOverlap({{2.001f, 0, 0}, 1}, cube));
  // Near a corner the distance is diagonal: (1.6, 1.6, 0) is 0.85 from the corner edge.
  EXPECT_FALSE(SphereBoxOverlap({{1.6f, 1.6f, 0}, 0.8f}, cube));
  EXPECT_TRUE(SphereBoxOverlap({{1.6f, 1.6f, 0}, 0.9f}, cube));
  // A sphere deep inside a box overlaps it.
  EXPECT_TRUE(SphereBoxOverlap({{0.1f, 0, 0}, 0.1f}, cube));
  // Capsules: side by side, end to end, crossing.
  EXPECT_TRUE(CapsuleCapsuleOverlap({{0, -1, 0}, {0, 1, 0}, 0.5f}, {{1, -1, 0}, {1, 1, 0}, 0.5f}));
  EXPECT_FALSE(
      CapsuleCapsuleOverlap({{0, -1, 0}, {0, 1, 0}, 0.5f}, {{1.01f, -1, 0}, {1.01f, 1, 0}, 0.5f}));
  EXPECT_TRUE(CapsuleCapsuleOverlap({{-1, 0, 0}, {1, 0, 0}, 0.1f}, {{0, 0, -1}, {0, 0, 1}, 0.1f}));
  EXPECT_TRUE(SphereCapsuleOverlap({{0, 2, 0}, 0.5f}, {{0, -1, 0}, {0, 1, 0}, 0.5f}));
  EXPECT_FALSE(SphereCapsuleOverlap({{0, 2.01f, 0}, 0.5f}, {{0, -1, 0}, {0, 1, 0}, 0.5f}));
  // A capsule lying across a box's top, a capsule passing a box's edge diagonally.
  EXPECT_TRUE(CapsuleBoxOverlap({{-3, 1.5f, 0}, {3, 1.5f, 0}, 0.5f}, cube));
  EXPECT_FALSE(CapsuleBoxOverlap({{-3, 1.51f, 0}, {3, 1.51f, 0}, 0.5f}, cube));
  EXPECT_FALSE(CapsuleBoxOverlap({{0, 2.5f, 0}, {2.5f, 0, 0}, 0.3f}, cube));
  EXPECT_TRUE(CapsuleBoxOverlap({{0, 2.5f, 0}, {2.5f, 0, 0}, 0.36f}, cube));
  // Boxes: face to face touching, turned 45 degrees corner to face.
  EXPECT_TRUE(BoxBoxOverlap(cube, Box({2, 0, 0}, {1, 1, 1})));
  EXPECT_FALSE(BoxBoxOverlap(cube, Box({2.001f, 0, 0}, {1, 1, 1})));
  const float diagonal = std::sqrt(2.0f);
  EXPECT_TRUE(BoxBoxOverlap(cube, Box({1 + diagonal - 0.01f, 0, 0}, {1, 1, 1}, {0, 0, 45})));
  EXPECT_FALSE(BoxBoxOverlap(cube, Box({1 + diagonal + 0.01f, 0, 0}, {1, 1, 1}, {0, 0, 45})));
  // Two bars crossing at right angles above each other, separated only along y.
  EXPECT_FALSE(BoxBoxOverlap(Box({}, {3, 0.1f, 0.1f}), Box({0, 0.25f, 0}, {0.1f, 0.1f, 3})));
}

TEST(OverlapTest, SegmentDistancesMatchSampling) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(-3, 3);
  std::uniform_real_distribution<float> half(0.1f, 2);
  std::uniform_real_distribution<float> angle(0, 360);
  constexpr int kSamples = 4000;
  for (int i = 0; i < 400; ++i) {
    Vector3 a(pos(rng), pos(rng), pos(rng));
    Vector3 b = i % 10 == 0 ? a : Vector3(pos(rng), pos(rng), pos(rng));
    BoxFrame box = Box({pos(rng) * 0.3f, 0, 0}, {half(rng), half(rng), half(rng)},
                       {angle(rng), angle(rng), angle(rng)});
    float sampled = INFINITY;
    for (int k = 0; k <= kSamples; ++k) {
      float t = static_cast<float>(k) / kSamples;
      sampled = std::min(sampled, PointBoxDistanceSq(a + (b - a) * t, box));
    }
    float exact = SegmentBoxDistanceSq(a, b, box);
    // The exact minimum is never above a sample, and samples get within a step of it.
    EXPECT_LE(std::sqrt(exact), std::sqrt(sampled) + 1e-4f) << i;
    EXPECT_GE(std::sqrt(exact), std::sqrt(sampled) - (b - a).Magnitude() / kSamples - 1e-4f) << i;

    Vector3 c(pos(rng), pos(rng), pos(rng));
    Vector3 d =
        i % 7 == 0 ? c + (b - a) * 0.5f : Vector3(pos(rng), pos(rng), pos(rng));  // parallel
    float segSampled = INFINITY;
    for (int k = 0; k <= 400; ++k) {
      Vector3 p = a + (b - a) * (static_cast<float>(k) / 400);
      Vector3 q = ClosestPointOnSegment(p, c, d);
      segSampled = std::min(segSampled, (p - q).SqrMagnitude());
    }
    float segExact = SegmentSegmentDistanceSq(a, b, c, d);
    EXPECT_LE(std::sqrt(segExact), std::sqrt(segSampled) + 1e-4f) << i;
    EXPECT_GE(std::sqrt(segExact), std::sqrt(segSampled) - (b - a).Magnitude() / 400 - 1e-4f) << i;
  }
}

// Two convex boxes meet exactly when a corner of one lies in the other or an edge of one
// touches the other.
bool ReferenceBoxBox(const BoxFrame& a, const BoxFrame& b, float slack) {
  auto corner = [](const BoxFrame& box, int i) {
    Vector3 local((i & 1) ? box.halfExtents.x : -box.halfExtents.x,
                  (i & 2) ? box.halfExtents.y : -box.halfExtents.y,
                  (i & 4) ? box.halfExtents.z : -box.halfExtents.z);
    return box.center + FromBoxLocalDirection(box, local);
  };
  auto meets = [&](const BoxFrame& x, const BoxFrame& y) {
    for (int i = 0; i < 8; ++i) {
      if (PointBoxDistanceSq(corner(x, i), y) <= slack) return true;
      for (int bit : {1, 2, 4}) {
        if (!(i & bit) && SegmentBoxDistanceSq(corner(x, i), corner(x, i | bit), y) <= slack) {
          return true;
        }
      }
    }
    return false;
  };
  return meets(a, b) || meets(b, a);
}

TEST(OverlapTest, BoxBoxMatchesCornersAndEdges) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> pos(-2.5f, 2.5f);
  std::uniform_real_distribution<float> half(0.05f, 2);
  std::uniform_real_distribution<float> angle(0, 360);
  int overlapping = 0;
  int compared = 0;
  for (int i = 0; i < 4000; ++i) {
    // Long thin bars make the edge-against-edge separating axes matter.
    Vector3 ha =
        i % 2 ? Vector3(half(rng), 0.05f, 0.05f) : Vector3(half(rng), half(rng), half(rng));
    Vector3 hb =
        i % 3 ? Vector3(0.05f, half(rng), 0.05f) : Vector3(half(rng), half(rng), half(rng));
    BoxFrame a = Box({}, ha, {angle(rng), angle(rng), angle(rng)});
    BoxFrame b = Box({pos(rng), pos(rng), pos(rng)}, hb, {angle(rng), angle(rng), angle(rng)});
    bool tight = ReferenceBoxBox(a, b, 0.0f);
    bool loose = ReferenceBoxBox(a, b, 1e-6f);
    if (tight != loose) continue;  // within rounding of touching: either answer is right
    ++compared;
    overlapping += tight;
    EXPECT_EQ(BoxBoxOverlap(a, b), tight) << i;
  }
  EXPECT_GT(overlapping, compared / 10);
  EXPECT_LT(overlapping, compared * 9 / 10);
}

TEST(OverlapTest, ShapesOverlapDispatchesBothWays) {
  WorldShape sphere;
  sphere.kind = ShapeKind::Sphere;
  sphere.sphere = {{1.4f, 0, 0}, 0.5f};
  WorldShape box;
  box.kind = ShapeKind::Box;
  box.box = {{}, {1, 1, 1}, Quaternion::Identity()};
  BoxFrame frame = MakeBoxFrame(box.box);
  WorldShape capsule;
  capsule.kind = ShapeKind::Capsule;
  capsule.capsule = {{0, 1.2f, 0}, {0, 4, 0}, 0.3f};
  BoxFrame none{};
  EXPECT_TRUE(ShapesOverlap(sphere, none, box, frame));
  EXPECT_TRUE(ShapesOverlap(box, frame, sphere, none));
  EXPECT_TRUE(ShapesOverlap(capsule, none, box, frame));
  EXPECT_TRUE(ShapesOverlap(box, frame, capsule, none));
  EXPECT_FALSE(ShapesOverlap(sphere, none, capsule, none));
  EXPECT_FALSE(ShapesOverlap(capsule, none, sphere, none));
}

}  // namespace
}  // namespace lapdash
