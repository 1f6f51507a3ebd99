// Ray tests against one shape: the narrow phase of PhysicsWorld::RayCast.
//
// Rules shared by every shape (docs/physics.md):
// - The direction must be unit length; distances are in units along it.
// - A ray that starts inside a shape does not hit it. One that starts on the surface and points
//   into the shape hits at distance 0.
// - Touching counts: a ray that only grazes the shape (runs along a box face, touches a sphere)
//   hits where it first touches it.
#pragma once

#include "platform/math/vector3.h"
#include "platform/physics/shapes.h"

namespace lapdash {

// Where a ray meets a shape.
struct RayShapeHit {
  float distance = 0.0f;  // units along the ray
  Vector3 normal;         // unit outward surface normal at the hit
};

// Ray against an oriented box. The normal is exactly the box axis of the face entered (so an
// axis-aligned box gives exact unit axes); at an edge or corner, entered through several faces
// at once, the face on the lowest local axis (x, then y, then z) wins.
bool RayBox(Vector3 origin, Vector3 direction, const BoxFrame& box, float maxDistance,
            RayShapeHit& hit);

// Ray against a sphere; the normal is the radial direction at the hit.
bool RaySphere(Vector3 origin, Vector3 direction, const SphereShape& sphere, float maxDistance,
               RayShapeHit& hit);

// Ray against a capsule; the normal is the radial direction from the capsule's axis segment.
bool RayCapsule(Vector3 origin, Vector3 direction, const CapsuleShape& capsule, float maxDistance,
                RayShapeHit& hit);

// Ray against any shape; box is the frame of shape.box when shape is a box.
bool RayShape(Vector3 origin, Vector3 direction, const WorldShape& shape, const BoxFrame& box,
              float maxDistance, RayShapeHit& hit);

}  // namespace lapdash
