// Ray cast normals, distances, edges, grazing rays and rays that start inside, through the world.
#include <cmath>
#include <optional>
#include <vector>

#include "platform/physics/physics_fixture.h"

namespace lapdash::testing {
namespace {

struct NormalCase {
  const char* name;
  Vector3 euler;  // the box's rotation, degrees
  Vector3 origin;
  Vector3 direction;
  Vector3 normal;  // expected normal, bit for bit
  float distance;  // expected distance (within 1e-5)
};

class RayNormalsTest : public PhysicsTest {};

// A box of size (2, 4, 6) at the origin, turned by right angles: every face normal must be an
// exact unit axis, and the distances show which face was hit.
TEST_F(RayNormalsTest, AxisAlignedBoxFacesGiveExactAxes) {
  const std::vector<NormalCase> cases = {
      {"identity -x", {0, 0, 0}, {-10, 0, 0}, {1, 0, 0}, {-1, 0, 0}, 9},
      {"identity +x", {0, 0, 0}, {10, 0, 0}, {-1, 0, 0}, {1, 0, 0}, 9},
      {"identity +y", {0, 0, 0}, {0, 10, 0}, {0, -1, 0}, {0, 1, 0}, 8},
      {"identity -y", {0, 0, 0}, {0, -10, 0}, {0, 1, 0}, {0, -1, 0}, 8},
      {"identity -z", {0, 0, 0}, {0, 0, -10}, {0, 0, 1}, {0, 0, -1}, 7},
      {"identity +z", {0, 0, 0}, {0, 0, 10}, {0, 0, -1}, {0, 0, 1}, 7},
      {"yaw 90 -x", {0, 90, 0}, {-10, 0, 0}, {1, 0, 0}, {-1, 0, 0}, 7},
      {"yaw 90 +z", {0, 90, 0}, {0, 0, 10}, {0, 0, -1}, {0, 0, 1}, 9},
      {"yaw 180 -x", {0, 180, 0}, {-10, 0, 0}, {1, 0, 0}, {-1, 0, 0}, 9},
      {"yaw -90 +x", {0, -90, 0}, {10, 0, 0}, {-1, 0, 0}, {1, 0, 0}, 7},
      {"yaw 270 +z", {0, 270, 0}, {0, 0, 10}, {0, 0, -1}, {0, 0, 1}, 9},
      {"pitch 90 +y", {90, 0, 0}, {0, 10, 0}, {0, -1, 0}, {0, 1, 0}, 7},
      {"pitch 90 -z", {90, 0, 0}, {0, 0, -10}, {0, 0, 1}, {0, 0, -1}, 8},
      {"roll 90 -x", {0, 0, 90}, {-10, 0, 0}, {1, 0, 0}, {-1, 0, 0}, 8},
      {"roll 90 +y", {0, 0, 90}, {0, 10, 0}, {0, -1, 0}, {0, 1, 0}, 9},
      {"yaw 90 roll 90 -x", {0, 90, 90}, {-10, 0, 0}, {1, 0, 0}, {-1, 0, 0}, 7},
      {"pitch 90 yaw 90 +y", {90, 90, 0}, {0, 10, 0}, {0, -1, 0}, {0, 1, 0}, 7},
      {"all three -z", {180, 270, 90}, {0, 0, -10}, {0, 0, 1}, {0, 0, -1}, 8},
      {"yaw 450 -x", {0, 450, 0}, {-10, 0, 0}, {1, 0, 0}, {-1, 0, 0}, 7},
  };
  for (const NormalCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoxCollider& box = AddBox(c.name, {}, c.euler, {2, 4, 6});
    auto hit = World().RayCast(c.origin, c.direction);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider, &box);
    EXPECT_EQ(hit->normal, c.normal) << hit->normal.ToString();
    EXPECT_NEAR(hit->distance, c.distance, 1e-5f);
    box.SetEnabled(false);
  }
}

// Right angles built from parents (two 45s, 90 and 90) are as exact as a single turn.
TEST_F(RayNormalsTest, ComposedRightAnglesStayExact) {
  SceneObject& parent45 = engine.CreateObject("parent45");
  parent45.GetTransform().SetLocalEulerAngles({0, 45, 0});
  AddBox("child45", {}, {0, 45, 0}, {2, 2, 2}, 0, &parent45.GetTransform());
  auto hit = World().RayCast({-10, 0, 0}, {1, 0, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->normal, Vector3(-1, 0, 0)) << hit->normal.ToString();

  SceneObject& parent90 = engine.CreateObject("parent90");
  parent90.GetTransform().SetLocalPosition({0, 20, 0});
  parent90.GetTransform().SetLocalEulerAngles({0, 90, 0});
  AddBox("child90", {}, {90, 0, 0}, {2, 2, 2}, 0, &parent90.GetTransform());
  hit = World().RayCast({0, 30, 0}, {0, -1, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->normal, Vector3(0, 1, 0)) << hit->normal.ToString();
  hit = World().RayCast({0, 20, -10}, {0, 0, 1});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->normal, Vector3(0, 0, -1)) << hit->normal.ToString();
}

// A box turned by a fraction of a degree has tilted faces: the normal follows the box and must
// not be snapped to an axis.
TEST_F(RayNormalsTest, SlightlyRotatedBoxDoesNotGiveAnExactAxis) {
  const std::vector<Vector3> eulers = {{0, 0.5f, 0},    {0, 0.01f, 0}, {0, 0, 0.5f},
                                       {0.2f, 0.3f, 0}, {0, 89.5f, 0}, {0, 45, 0}};
  for (Vector3 euler : eulers) {
    SCOPED_TRACE(euler.ToString());
    BoxCollider& box = AddBox("tilted", {}, euler, {2, 2, 2});
    auto hit = World().RayCast({-10, 0.1f, 0.1f}, {1, 0, 0});
    ASSERT_TRUE(hit);
    // The entered face is the one whose outward axis points most against the ray.
    Quaternion q = Quaternion::Euler(euler);
    Vector3 axes[3] = {q.Right(), q.Up(), q.Forward()};
    Vector3 expected;
    float bestDot = 2.0f;
    for (Vector3 axis : axes) {
      for (float sign : {-1.0f, 1.0f}) {
        float d = Vector3::Dot(axis * sign, Vector3(1, 0, 0));
        if (d < bestDot) {
          bestDot = d;
          expected = axis * sign;
        }
      }
    }
    EXPECT_NE(hit->normal, Vector3(-1, 0, 0)) << hit->normal.ToString();
    EXPECT_NE(hit->normal.y == 0.0f && hit->normal.z == 0.0f, true) << hit->normal.ToString();
    EXPECT_TRUE(Vector3::ApproxEqual(hit->normal, expected, 1e-6f))
        << hit->normal.ToString() << " vs " << expected.ToString();
    EXPECT_NEAR(hit->normal.Magnitude(), 1.0f, 1e-6f);
    box.SetEnabled(false);
  }
}

// Rays that meet a cube of size 2 exactly at an edge or a corner enter through several faces at
// once: the lowest local axis wins (x, then y, then z). Near misses of an edge pick the true face.
TEST_F(RayNormalsTest, EdgesAndCornersPickTheLowestAxis) {
  AddBox("cube", {}, {}, {2, 2, 2});
  struct EdgeCase {
    const char* name;
    Vector3 origin;
    Vector3 direction;
    Vector3 normal;
  };
  const std::vector<EdgeCase> cases = {
      {"x-y edge from below left", {-3, -3, 0}, {1, 1, 0}, {-1, 0, 0}},
      {"x-y edge from above right", {3, 3, 0}, {-1, -1, 0}, {1, 0, 0}},
      {"y-z edge", {0, -3, -3}, {0, 1, 1}, {0, -1, 0}},
      {"corner", {-3, -3, -3}, {1, 1, 1}, {-1, 0, 0}},
      {"corner from +z", {3, 3, 3}, {-1, -1, -1}, {1, 0, 0}},
      {"just past the edge: x face", {-3, -2.9f, 0}, {1, 1, 0}, {-1, 0, 0}},
      {"just before the edge: y face", {-2.9f, -3, 0}, {1, 1, 0}, {0, -1, 0}},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto hit = World().RayCast(c.origin, c.direction);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->normal, c.normal) << hit->normal.ToString();
  }
}

// Where a ray starts and how it touches: inside (not reported), on a face (distance 0),
// along a face (touching counts), just off a face (miss).
TEST_F(RayNormalsTest, StartsInsideOnFaceAndGrazing) {
  BoxCollider& cube = AddBox("cube", {}, {}, {2, 2, 2});
  BoxCollider& far = AddBox("far", {5, 0, 0}, {}, {1, 1, 1});

  auto inside = World().RayCast({0, 0, 0}, {1, 0, 0});
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->collider, &far);  // the cube around the origin is not reported
  EXPECT_FLOAT_EQ(inside->distance, 4.5f);

  auto onFace = World().RayCast({-1, 0, 0}, {1, 0, 0});
  ASSERT_TRUE(onFace);
  EXPECT_EQ(onFace->collider, &cube);
  EXPECT_EQ(onFace->distance, 0.0f);
  EXPECT_EQ(onFace->normal, Vector3(-1, 0, 0));

  auto leaving = World().RayCast({1, 0, 0}, {1, 0, 0});
  EXPECT_FALSE(leaving && leaving->collider == &cube) << "a ray leaving through a face";

  auto grazing = World().RayCast({-5, 1, 0}, {1, 0, 0});
  ASSERT_TRUE(grazing);
  EXPECT_EQ(grazing->collider, &cube);
  EXPECT_FLOAT_EQ(grazing->distance, 4.0f);
  EXPECT_EQ(grazing->normal, Vector3(-1, 0, 0));

  auto alongEdge = World().RayCast({-5, 1, 1}, {1, 0, 0});
  ASSERT_TRUE(alongEdge);
  EXPECT_EQ(alongEdge->collider, &cube);

  auto justOff = World().RayCast({-5, 1.0001f, 0}, {1, 0, 0});
  EXPECT_FALSE(justOff);
}

// Spheres and capsules give the radial normal, exact along the axes.
TEST_F(RayNormalsTest, SpheresAndCapsulesGiveRadialNormals) {
  struct RoundCase {
    const char* name;
    Vector3 origin;
    Vector3 direction;
    Vector3 normal;
    float distance;
    bool exact;
  };
  // Each ray hits the collider at the case's distance with a unit normal: exactly the case's
  // normal where it is exact, within 1e-5 otherwise.
  auto expectHits = [this](const std::vector<RoundCase>& cases, const Collider& collider) {
    for (const RoundCase& c : cases) {
      SCOPED_TRACE(c.name);
      auto hit = World().RayCast(c.origin, c.direction);
      ASSERT_TRUE(hit);
      EXPECT_EQ(hit->collider, &collider);
      EXPECT_NEAR(hit->distance, c.distance, 1e-4f);
      if (c.exact) {
        EXPECT_EQ(hit->normal, c.normal) << hit->normal.ToString();
      } else {
        EXPECT_TRUE(Vector3::ApproxEqual(hit->normal, c.normal, 1e-5f)) << hit->normal.ToString();
      }
      EXPECT_NEAR(hit->normal.Magnitude(), 1.0f, 1e-6f);
    }
  };
  SphereCollider& sphere = AddSphere("sphere", {5, 5, 5}, 2);
  const float s3 = std::sqrt(3.0f);
  const std::vector<RoundCase> sphereCases = {
      {"from -x", {-5, 5, 5}, {1, 0, 0}, {-1, 0, 0}, 8, true},
      {"from above", {5, 15, 5}, {0, -1, 0}, {0, 1, 0}, 8, true},
      {"from +z", {5, 5, 15}, {0, 0, -1}, {0, 0, 1}, 8, true},
      {"off centre", {-5, 6, 5}, {1, 0, 0}, Vector3(-s3, 1, 0) / 2.0f, 10 - s3, false},
      {"tangent", {-5, 7, 5}, {1, 0, 0}, {0, 1, 0}, 10, true},
  };
  expectHits(sphereCases, sphere);
  EXPECT_FALSE(World().RayCast({5, 5, 5}, {1, 0, 0})) << "starts inside the sphere";
  sphere.SetEnabled(false);

  // Vertical capsule: radius 0.5, height 3, so the axis runs from y = -1 to y = 1.
  CapsuleCollider& capsule = AddCapsule("capsule", {}, 0.5f, 3);
  const float capX = -std::sqrt(0.25f - 0.0625f);
  const std::vector<RoundCase> capsuleCases = {
      {"body from -x", {-5, 0, 0}, {1, 0, 0}, {-1, 0, 0}, 4.5f, true},
      {"body high up", {-5, 0.9f, 0}, {1, 0, 0}, {-1, 0, 0}, 4.5f, true},
      {"body from +z", {0, -0.7f, 5}, {0, 0, -1}, {0, 0, 1}, 4.5f, true},
      {"top cap", {0, 5, 0}, {0, -1, 0}, {0, 1, 0}, 3.5f, true},
      {"bottom cap", {0, -5, 0}, {0, 1, 0}, {0, -1, 0}, 3.5f, true},
      {"cap shoulder", {-5, 1.25f, 0}, {1, 0, 0}, Vector3(capX, 0.25f, 0) / 0.5f, 5 + capX, false},
  };
  expectHits(capsuleCases, capsule);
  EXPECT_FALSE(World().RayCast({0, 0.5f, 0}, {1, 0, 0})) << "starts inside the capsule";
  capsule.SetEnabled(false);

  // A capsule along local z, turned to lie along world x: hit from above on its body.
  AddCapsule("lying", {0, 0, 0}, 0.5f, 4, 2, {0, 90, 0});
  auto hit = World().RayCast({1.2f, 5, 0}, {0, -1, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->normal, Vector3(0, 1, 0)) << hit->normal.ToString();
  EXPECT_NEAR(hit->distance, 4.5f, 1e-5f);
}

// Equal distances: two boxes sharing the face the ray meets; the lower collider id wins, both
// ways round, whichever broadphase set each sits in.
TEST_F(RayNormalsTest, TiesGoToTheLowerColliderId) {
  BoxCollider& first = AddBox("first", {0, 0, 0}, {}, {2, 2, 2});
  BoxCollider& second = AddBox("second", {0, 0, 0}, {}, {2, 2, 2});
  ASSERT_LT(first.Id(), second.Id());
  auto hit = World().RayCast({-5, 0, 0}, {1, 0, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, &first);
  // Moving the first puts it into the moving set, searched after the static one.
  first.GetTransform().SetPosition({0, 0, 0.25f});
  first.GetTransform().SetPosition({0, 0, 0});
  hit = World().RayCast({-5, 0, 0}, {1, 0, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, &first);
  second.GetTransform().SetPosition({0, 0, 0});
  first.GetTransform().SetPosition({0, 0, 0});
  hit = World().RayCast({-5, 0, 0}, {1, 0, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, &first);
}

}  // namespace
}  // namespace lapdash::testing
