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

// A box ready for the narrow phase: centre, the world directions of its local axes (exact unit
// axes for an axis-aligned rotation, see Quaternion::Axes) and its half sizes.
struct BoxFrame {
  Vector3 center;
  Vector3 axis[3];  // world directions of local +x, +y and +z
  Vector3 halfExtents;
};

// The frame of an oriented box.
BoxFrame MakeBoxFrame(const BoxShape& box);

// A world point in the box's local frame (relative to its centre).
inline Vector3 ToBoxLocal(const BoxFrame& box, Vector3 point) {
  Vector3 d = point - box.center;
  return {Vector3::Dot(d, box.axis[0]), Vector3::Dot(d, box.axis[1]), Vector3::Dot(d, box.axis[2])};
}

// A local direction of the box in world space.
inline Vector3 FromBoxLocalDirection(const BoxFrame& box, Vector3 direction) {
  return box.axis[0] * direction.x + box.axis[1] * direction.y + box.axis[2] * direction.z;
}

// The world-space bounding box of an oriented box.
Aabb BoundsOf(const BoxFrame& box);
// The world-space bounding box of a sphere.
Aabb BoundsOf(const SphereShape& sphere);
// The world-space bounding box of a capsule.
Aabb BoundsOf(const CapsuleShape& capsule);
// The world-space bounding box of any shape.
Aabb BoundsOf(const WorldShape& shape);

}  // namespace lapdash
