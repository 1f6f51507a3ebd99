#include "platform/physics/ray_cast.h"

#include <cmath>

namespace lapdash {
namespace {

// v / |v|; a zero vector stays zero. Unlike Vector3::Normalized there is no 1e-5 cut-off, so a
// small shape still gets a unit normal, and an exact axis direction stays exact.
Vector3 Unit(Vector3 v) {
  float length = std::sqrt(Vector3::Dot(v, v));
  return length > 0.0f ? v / length : Vector3();
}

// The component of v across axis (axis of any non-zero length). When the axis is a world axis
// the component along it is set to exactly 0, so a capsule standing on an axis gives normals
// without rounding residue.
Vector3 AcrossAxis(Vector3 v, Vector3 axis, float axisLengthSq) {
  Vector3 across = v - axis * (Vector3::Dot(v, axis) / axisLengthSq);
  int nonZero = (axis.x != 0.0f) + (axis.y != 0.0f) + (axis.z != 0.0f);
  if (nonZero == 1) {
    for (int i = 0; i < 3; ++i) {
      if (axis[i] != 0.0f) across[i] = 0.0f;
    }
  }
  return across;
}

}  // namespace

bool RayBox(Vector3 origin, Vector3 direction, const BoxFrame& box, float maxDistance,
            RayShapeHit& hit) {
  Vector3 localOrigin = ToBoxLocal(box, origin);
  Vector3 localDir(Vector3::Dot(direction, box.axis[0]), Vector3::Dot(direction, box.axis[1]),
                   Vector3::Dot(direction, box.axis[2]));
  float enter = -INFINITY;
  float exit = INFINITY;
  int enterAxis = -1;
  float enterSign = 0.0f;
  for (int i = 0; i < 3; ++i) {
    float h = box.halfExtents[i];
    float o = localOrigin[i];
    float d = localDir[i];
    if (d == 0.0f) {
      // Parallel to this slab: inside it (boundary included) or a miss.
      if (o < -h || o > h) return false;
      continue;
    }
    float inv = 1.0f / d;
    float tNear = (-h - o) * inv;
    float tFar = (h - o) * inv;
    float sign = -1.0f;  // moving towards +: enters through the -h face
    if (tNear > tFar) {
      float swap = tNear;
      tNear = tFar;
      tFar = swap;
      sign = 1.0f;
    }
    if (tNear > enter) {
      enter = tNear;
      enterAxis = i;
      enterSign = sign;
    }
    if (tFar < exit) exit = tFar;
  }
  // No entering face (parallel to every slab and inside) or an entry behind the origin: the ray
  // starts inside, or the box lies behind it.
  if (enterAxis < 0 || enter < 0.0f || enter > exit || enter > maxDistance) return false;
  hit.distance = enter;
  hit.normal = enterSign > 0.0f ? box.axis[enterAxis] : -box.axis[enterAxis];
  return true;
}

bool RaySphere(Vector3 origin, Vector3 direction, const SphereShape& sphere, float maxDistance,
               RayShapeHit& hit) {
  Vector3 m = origin - sphere.center;
  float r2 = sphere.radius * sphere.radius;
  float c = Vector3::Dot(m, m) - r2;
  if (c < 0.0f) return false;  // starts inside
  float b = Vector3::Dot(m, direction);
  if (b > 0.0f) return false;  // outside and pointing away
  // The squared distance of the line from the centre, taken from the perpendicular part of m,
  // keeps its precision for rays that start far away.
  Vector3 perpendicular = m - direction * b;
  float disc = r2 - Vector3::Dot(perpendicular, perpendicular);
  if (disc < 0.0f) return false;
  float t = -b - std::sqrt(disc);
  if (t < 0.0f) t = 0.0f;
  if (t > maxDistance) return false;
  hit.distance = t;
  hit.normal = Unit(origin + direction * t - sphere.center);
  if (hit.normal == Vector3()) hit.normal = -direction;
  return true;
}

bool RayCapsule(Vector3 origin, Vector3 direction, const CapsuleShape& capsule, float maxDistance,
                RayShapeHit& hit) {
  Vector3 ba = capsule.b - capsule.a;
  float baba = Vector3::Dot(ba, ba);
  if (baba == 0.0f)
    return RaySphere(origin, direction, {capsule.a, capsule.radius}, maxDistance, hit);
  float r = capsule.radius;
  Vector3 oa = origin - capsule.a;
  float baoa = Vector3::Dot(ba, oa);
  // Starts inside: the origin is within radius of the axis segment.
  {
    float s = baoa / baba;
    s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
    Vector3 off = oa - ba * s;
    if (Vector3::Dot(off, off) < r * r) return false;
  }
  float bard = Vector3::Dot(ba, direction);
  float rdoa = Vector3::Dot(direction, oa);
  float oaoa = Vector3::Dot(oa, oa);
  float qa = baba - bard * bard;
  float best = INFINITY;
  Vector3 bestNormal;
  // The cylinder body: solve |(oa + t d) across ba| = r.
  if (qa > 1e-12f * baba) {
    float qb = baba * rdoa - baoa * bard;
    float qc = baba * oaoa - baoa * baoa - r * r * baba;
    float h = qb * qb - qa * qc;
    if (h >= 0.0f) {
      float t = (-qb - std::sqrt(h)) / qa;
      float y = baoa + t * bard;
      if (t >= 0.0f && y >= 0.0f && y <= baba) {
        best = t;
        Vector3 p = oa + direction * t;
        bestNormal = AcrossAxis(p, ba, baba);
      }
    }
  }
  // The two end spheres, where the body was missed or the ray enters through an end.
  if (best == INFINITY) {
    for (int end = 0; end < 2; ++end) {
      RayShapeHit capHit;
      SphereShape cap{end == 0 ? capsule.a : capsule.b, r};
      if (RaySphere(origin, direction, cap, maxDistance, capHit) && capHit.distance < best) {
        best = capHit.distance;
        bestNormal = capHit.normal;
      }
    }
    if (best == INFINITY) return false;
    hit.distance = best;
    hit.normal = bestNormal;
    return true;
  }
  if (best > maxDistance) return false;
  hit.distance = best;
  hit.normal = Unit(bestNormal);
  if (hit.normal == Vector3()) hit.normal = -direction;
  return true;
}

bool RayShape(Vector3 origin, Vector3 direction, const WorldShape& shape, const BoxFrame& box,
              float maxDistance, RayShapeHit& hit) {
  switch (shape.kind) {
    case ShapeKind::Box:
      return RayBox(origin, direction, box, maxDistance, hit);
    case ShapeKind::Sphere:
      return RaySphere(origin, direction, shape.sphere, maxDistance, hit);
    case ShapeKind::Capsule:
      return RayCapsule(origin, direction, shape.capsule, maxDistance, hit);
  }
  return false;
}

}  // namespace lapdash
