// World-space collision shapes: what the queries and the character mover test against.
#pragma once

#include <cstdint>

#include "platform/math/quaternion.h"
#include "platform/math/vector3.h"

namespace lapdash {

// An axis-aligned bounding box in world space.
struct Aabb {
  Vector3 min;  // smallest corner
  Vector3 max;  // largest corner
};

// An oriented box: centre, half sizes along its own axes, and its rotation.
struct BoxShape {
  Vector3 center;
  Vector3 halfExtents;
  Quaternion rotation;
};

// A sphere: centre and radius.
struct SphereShape {
  Vector3 center;
  float radius = 0.5f;
};

// A capsule: the segment between the centres of its two end spheres, and their radius.
struct CapsuleShape {
  Vector3 a;
  Vector3 b;
  float radius = 0.5f;
};

// Which of the shapes a WorldShape holds.
enum class ShapeKind : std::uint8_t { Box, Sphere, Capsule };

// One collider's shape in world space, as the narrow phase reads it.
struct WorldShape {
  ShapeKind kind = ShapeKind::Box;
  BoxShape box;
  SphereShape sphere;
  CapsuleShape capsule;
};

}  // namespace lapdash
