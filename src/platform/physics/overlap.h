// Overlap tests between two shapes: the narrow phase of the overlap queries and of trigger
// volumes. Touching counts as overlapping.
#pragma once

#include "platform/math/vector3.h"
#include "platform/physics/shapes.h"

namespace lapdash {

// The point of segment [a, b] closest to p.
Vector3 ClosestPointOnSegment(Vector3 p, Vector3 a, Vector3 b);

// Squared distance between segments [p0, p1] and [q0, q1].
float SegmentSegmentDistanceSq(Vector3 p0, Vector3 p1, Vector3 q0, Vector3 q1);

// Squared distance from a point to a box (0 inside).
float PointBoxDistanceSq(Vector3 p, const BoxFrame& box);

// Squared distance from segment [a, b] to a box (0 when it touches or crosses it).
float SegmentBoxDistanceSq(Vector3 a, Vector3 b, const BoxFrame& box);

// Whether two spheres overlap.
bool SphereSphereOverlap(const SphereShape& a, const SphereShape& b);
// Whether a sphere and a capsule overlap.
bool SphereCapsuleOverlap(const SphereShape& s, const CapsuleShape& c);
// Whether a sphere and a box overlap.
bool SphereBoxOverlap(const SphereShape& s, const BoxFrame& box);
// Whether two capsules overlap.
bool CapsuleCapsuleOverlap(const CapsuleShape& a, const CapsuleShape& b);
// Whether a capsule and a box overlap.
bool CapsuleBoxOverlap(const CapsuleShape& c, const BoxFrame& box);
// Whether two oriented boxes overlap (separating-axis test over the 15 axes).
bool BoxBoxOverlap(const BoxFrame& a, const BoxFrame& b);

// Whether two shapes overlap; boxA and boxB are the frames of the boxes when they are boxes.
bool ShapesOverlap(const WorldShape& a, const BoxFrame& boxA, const WorldShape& b,
                   const BoxFrame& boxB);

}  // namespace lapdash
