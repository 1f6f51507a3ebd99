/*
 * Computes world-axis bounds per shape kind; a box first becomes a frame of world axes, while
 * spheres and capsules need only their centres and radius.
 */
#include "platform/physics/shapes.h"

#include <cmath>

namespace lapdash {

BoxFrame MakeBoxFrame(const BoxShape& box) {
  BoxFrame frame;
  frame.center = box.center;
  frame.halfExtents = box.halfExtents;
  box.rotation.Axes(frame.axis[0], frame.axis[1], frame.axis[2]);
  return frame;
}

Aabb BoundsOf(const BoxFrame& box) {
  // The reach along each world axis is the sum of the half sizes projected on it.
  Vector3 reach;
  for (int w = 0; w < 3; ++w) {
    // Absolute values pick the farthest corner whichever way the axes point: half sizes (2, 1, 1)
    // turned 45 degrees about z reach about 2.12 along x and y.
    reach[w] = std::fabs(box.axis[0][w]) * box.halfExtents.x +
               std::fabs(box.axis[1][w]) * box.halfExtents.y +
               std::fabs(box.axis[2][w]) * box.halfExtents.z;
  }
  return {box.center - reach, box.center + reach};
}

Aabb BoundsOf(const SphereShape& sphere) {
  Vector3 r(sphere.radius, sphere.radius, sphere.radius);
  return {sphere.center - r, sphere.center + r};
}

Aabb BoundsOf(const CapsuleShape& capsule) {
  Vector3 r(capsule.radius, capsule.radius, capsule.radius);
  // Taking min and max per component lets a and b come in either order.
  return {Vector3::Min(capsule.a, capsule.b) - r, Vector3::Max(capsule.a, capsule.b) + r};
}

Aabb BoundsOf(const WorldShape& shape) {
  switch (shape.kind) {
    case ShapeKind::Box:
      return BoundsOf(MakeBoxFrame(shape.box));
    case ShapeKind::Sphere:
      return BoundsOf(shape.sphere);
    case ShapeKind::Capsule:
      return BoundsOf(shape.capsule);
  }
  // Reached only when kind holds none of the enumerators.
  return {};
}

}  // namespace lapdash
