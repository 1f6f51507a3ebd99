// Sections: closest points (segment-segment, segment-box); the distance from a capsule to a shape
// with its normal; the sweep (Newton steps on the distance); penetration; float wrappers.
//
// Why Newton steps: the distance between two convex shapes, one of them translated along a line,
// is a convex function of the time along that line. A Newton step on a convex function started
// left of its root never passes the root, so each step is a safe advance and the sweep cannot
// tunnel, however long the displacement or thin the shape. Flat faces are reached in one step;
// edges and corners in a few.
#include "platform/physics/capsule_sweep.h"

#include <algorithm>

namespace lapdash {
namespace {

// Newton steps a sweep may take before it settles for the (safe) time reached so far.
constexpr int kMaxSweepSteps = 32;

// Approach speeds at or below this share of the displacement length count as moving along the
// surface, not into it.
constexpr double kTangentShare = 1e-9;

// Core distances below this (units) leave no usable direction: the shapes' cores intersect.
constexpr double kCoreContact = 1e-9;

double Clamp01d(double v) {
  return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// The closest points c1 on segment [p1, q1] and c2 on segment [p2, q2].
void ClosestSegmentSegment(Vec3d p1, Vec3d q1, Vec3d p2, Vec3d q2, Vec3d& c1, Vec3d& c2) {
  const Vec3d d1 = q1 - p1;
  const Vec3d d2 = q2 - p2;
  const Vec3d r = p1 - p2;
  const double a = Vec3d::Dot(d1, d1);
  const double e = Vec3d::Dot(d2, d2);
  const double f = Vec3d::Dot(d2, r);
  double s = 0.0;
  double t = 0.0;
  if (a <= 0.0 && e <= 0.0) {
    // Both are points.
  } else if (a <= 0.0) {
    t = Clamp01d(f / e);
  } else {
    const double c = Vec3d::Dot(d1, r);
    if (e <= 0.0) {
      s = Clamp01d(-c / a);
    } else {
      const double b = Vec3d::Dot(d1, d2);
      const double denom = a * e - b * b;
      // Parallel segments: any closest pair will do; start from p1.
      s = denom > 1e-12 * a * e ? Clamp01d((b * f - c * e) / denom) : 0.0;
      t = (b * s + f) / e;
      if (t < 0.0) {
        t = 0.0;
        s = Clamp01d(-c / a);
      } else if (t > 1.0) {
        t = 1.0;
        s = Clamp01d((b - c) / a);
      }
    }
  }
  c1 = p1 + d1 * s;
  c2 = p2 + d2 * t;
}

// How far coordinate v lies outside [-h, h] (signed; 0 inside).
double Excess(double v, double h) {
  return v > h ? v - h : (v < -h ? v + h : 0.0);
}

// The parameter s in [0, 1] of the point a + s u closest to the box [-h, h].
// The squared distance is a convex piecewise quadratic in s whose pieces change where a
// coordinate crosses a face plane; its slope is piecewise linear and nondecreasing, so the
// minimum is found by walking the sorted breakpoints to the sign change of the slope.
double ClosestSegmentBoxParam(Vec3d a, Vec3d u, Vec3d h) {
  const double av[3] = {a.x, a.y, a.z};
  const double uv[3] = {u.x, u.y, u.z};
  const double hv[3] = {h.x, h.y, h.z};
  auto slope = [&](double s) {
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
      sum += uv[i] * Excess(av[i] + s * uv[i], hv[i]);
    return sum;
  };
  double slopeAt0 = slope(0.0);
  if (slopeAt0 >= 0.0) return 0.0;
  double breaks[6];
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    if (uv[i] == 0.0) continue;
    for (double side : {-hv[i], hv[i]}) {
      double s = (side - av[i]) / uv[i];
      if (s > 0.0 && s < 1.0) breaks[count++] = s;
    }
  }
  // Insertion sort: at most six values.
  for (int i = 1; i < count; ++i) {
    const double v = breaks[i];
    int j = i;
    for (; j > 0 && breaks[j - 1] > v; --j)
      breaks[j] = breaks[j - 1];
    breaks[j] = v;
  }
  double prevS = 0.0;
  double prevSlope = slopeAt0;
  for (int k = 0; k <= count; ++k) {
    const double s = k < count ? breaks[k] : 1.0;
    const double here = slope(s);
    if (here >= 0.0) {
      // The slope is linear between neighbouring breakpoints.
      return prevS + (s - prevS) * (-prevSlope / (here - prevSlope));
    }
    prevS = s;
    prevSlope = here;
  }
  return 1.0;
}

// A unit vector perpendicular to v (v non-zero), leaning towards the world's horizontal.
Vec3d AnyPerpendicular(Vec3d v) {
  Vec3d p = Vec3d::Cross(v, Vec3d(0, 1, 0));
  if (p.LengthSquared() < 1e-12 * v.LengthSquared()) p = Vec3d::Cross(v, Vec3d(1, 0, 0));
  return p * (1.0 / p.Length());
}

// One evaluation of the distance from a capsule to a shape.
struct Gap {
  double gap = 0;  // surface-to-surface distance (negative while overlapping)
  Vec3d normal;    // unit direction from the shape towards the capsule
  Vec3d point;     // point on the shape's surface closest to the capsule
  Vec3d faces[3];  // normals of the surfaces meeting at point (see SweepHit::faceNormals)
  int faceCount = 0;
};

// The shortest translation that takes segment [a, b] out of the box [-h, h] (local frame), by
// the separating axes of a segment and a box: the box axes and the segment crossed with them.
// Returns the translation length; dir is its unit direction.
double BoxCoreExit(Vec3d a, Vec3d b, Vec3d h, Vec3d& dir) {
  const Vec3d u = b - a;
  Vec3d axes[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  int count = 3;
  const double uLen2 = u.LengthSquared();
  for (int i = 0; i < 3; ++i) {
    const Vec3d c = Vec3d::Cross(u, axes[i]);
    const double cLen2 = c.LengthSquared();
    if (cLen2 > 1e-12 * uLen2 && uLen2 > 0.0) axes[count++] = c * (1.0 / std::sqrt(cLen2));
  }
  double best = INFINITY;
  for (int k = 0; k < count; ++k) {
    const Vec3d l = axes[k];
    const double pa = Vec3d::Dot(a, l);
    const double pb = Vec3d::Dot(b, l);
    const double lo = std::min(pa, pb);
    const double hi = std::max(pa, pb);
    const double reach = h.x * std::fabs(l.x) + h.y * std::fabs(l.y) + h.z * std::fabs(l.z);
    const double up = reach - lo;  // move along +l until the segment's lowest point clears
    const double down = hi + reach;
    // Strictly smaller only: ties keep the earlier axis, so face axes win over crossed ones.
    if (up < best) {
      best = up;
      dir = l;
    }
    if (down < best) {
      best = down;
      dir = -l;
    }
  }
  return best;
}

// The distance from capsule segment a + s u (box-local frame) with the given radius to a box.
Gap EvaluateBox(const SweepShape& box, Vec3d a, Vec3d u, double radius) {
  const Vec3d h = box.halfExtents;
  const double s = ClosestSegmentBoxParam(a, u, h);
  const Vec3d p = a + u * s;
  const Vec3d e(Excess(p.x, h.x), Excess(p.y, h.y), Excess(p.z, h.z));
  const Vec3d q = p - e;
  Gap g;
  const int outside = (e.x != 0.0) + (e.y != 0.0) + (e.z != 0.0);
  if (outside == 1) {
    // A face: its exact normal, taken from the box axis itself without arithmetic.
    const int i = e.x != 0.0 ? 0 : (e.y != 0.0 ? 1 : 2);
    const double ei = i == 0 ? e.x : (i == 1 ? e.y : e.z);
    g.gap = std::fabs(ei) - radius;
    g.normal = ei > 0.0 ? box.axis[i] : -box.axis[i];
    g.faces[0] = g.normal;
    g.faceCount = 1;
  } else if (outside > 1) {
    const double dist = e.Length();
    const Vec3d n = e * (1.0 / dist);
    g.gap = dist - radius;
    g.normal = box.axis[0] * n.x + box.axis[1] * n.y + box.axis[2] * n.z;
    const double ev[3] = {e.x, e.y, e.z};
    for (int k = 0; k < 3; ++k) {
      if (ev[k] != 0.0) g.faces[g.faceCount++] = ev[k] > 0.0 ? box.axis[k] : -box.axis[k];
    }
  } else {
    Vec3d dir;
    const double exit = BoxCoreExit(a, a + u, h, dir);
    g.gap = -exit - radius;
    const int faceAxis = dir.x != 0.0 && dir.y == 0.0 && dir.z == 0.0   ? 0
                         : dir.y != 0.0 && dir.x == 0.0 && dir.z == 0.0 ? 1
                         : dir.z != 0.0 && dir.x == 0.0 && dir.y == 0.0 ? 2
                                                                        : -1;
    if (faceAxis >= 0) {
      const double sign = faceAxis == 0 ? dir.x : (faceAxis == 1 ? dir.y : dir.z);
      g.normal = sign > 0.0 ? box.axis[faceAxis] : -box.axis[faceAxis];
    } else {
      g.normal = box.axis[0] * dir.x + box.axis[1] * dir.y + box.axis[2] * dir.z;
    }
    // The segment's deepest end, carried out to the surface, marks the contact.
    const Vec3d deepest = Vec3d::Dot(a, dir) <= Vec3d::Dot(a + u, dir) ? a : a + u;
    const Vec3d out = deepest + dir * exit;
    const Vec3d clamped(std::clamp(out.x, -h.x, h.x), std::clamp(out.y, -h.y, h.y),
                        std::clamp(out.z, -h.z, h.z));
    g.point =
        box.center + box.axis[0] * clamped.x + box.axis[1] * clamped.y + box.axis[2] * clamped.z;
    g.faces[0] = g.normal;
    g.faceCount = 1;
    return g;
  }
  g.point = box.center + box.axis[0] * q.x + box.axis[1] * q.y + box.axis[2] * q.z;
  return g;
}

// The distance from capsule segment [a, b] (relative to the shape's first end) with the given
// radius to a sphere or capsule.
Gap EvaluateRound(const SweepShape& shape, Vec3d a, Vec3d b, double radius) {
  const Vec3d sb = shape.b - shape.a;
  Vec3d c1, c2;
  ClosestSegmentSegment(a, b, Vec3d(), sb, c1, c2);
  const Vec3d v = c1 - c2;
  const double dist = v.Length();
  Gap g;
  if (dist > kCoreContact) {
    g.normal = v * (1.0 / dist);
  } else {
    // The cores cross: leave across both segments, towards the capsule's side.
    const Vec3d u = b - a;
    Vec3d n = Vec3d::Cross(u, sb);
    if (n.LengthSquared() <= 1e-12 * u.LengthSquared() * sb.LengthSquared()) {
      const Vec3d along =
          u.LengthSquared() > 0.0 ? u : (sb.LengthSquared() > 0.0 ? sb : Vec3d(0, 1, 0));
      n = AnyPerpendicular(along);
    } else {
      n = n * (1.0 / n.Length());
    }
    const Vec3d towardCapsule = (a + b) * 0.5 - sb * 0.5;
    g.normal = Vec3d::Dot(n, towardCapsule) < 0.0 ? -n : n;
  }
  g.gap = dist - radius - shape.radius;
  g.point = shape.a + c2 + g.normal * shape.radius;
  g.faces[0] = g.normal;
  g.faceCount = 1;
  return g;
}

// Evaluates the distance of one capsule against one shape at sweep times along a displacement.
class DistanceAlong {
 public:
  DistanceAlong(const MovingCapsule& capsule, Vec3d displacement, const SweepShape& shape)
      : shape_(shape), radius_(capsule.radius) {
    if (shape.kind == ShapeKind::Box) {
      // Box-local frame: relative to the centre, along the box axes.
      auto local = [&](Vec3d v) {
        return Vec3d(Vec3d::Dot(v, shape.axis[0]), Vec3d::Dot(v, shape.axis[1]),
                     Vec3d::Dot(v, shape.axis[2]));
      };
      a_ = local(capsule.a - shape.center);
      u_ = local(capsule.b - capsule.a);
      d_ = local(displacement);
    } else {
      a_ = capsule.a - shape.a;
      u_ = capsule.b - capsule.a;
      d_ = displacement;
    }
  }

  // The distance with the capsule moved by time × displacement.
  Gap At(double time) const {
    const Vec3d a = a_ + d_ * time;
    if (shape_.kind == ShapeKind::Box) return EvaluateBox(shape_, a, u_, radius_);
    return EvaluateRound(shape_, a, a + u_, radius_);
  }

 private:
  const SweepShape& shape_;
  double radius_;
  Vec3d a_;  // first end, in the shape's frame
  Vec3d u_;  // first end to second end, in the shape's frame
  Vec3d d_;  // displacement, in the shape's frame
};

void FillHit(double time, const Gap& g, SweepHit& hit) {
  hit.time = time;
  hit.point = g.point;
  hit.normal = g.normal;
  hit.faceCount = g.faceCount;
  for (int k = 0; k < g.faceCount; ++k)
    hit.faceNormals[k] = g.faces[k];
}

bool BoundsOverlap(Vec3d minA, Vec3d maxA, Vec3d minB, Vec3d maxB) {
  return minA.x <= maxB.x && maxA.x >= minB.x && minA.y <= maxB.y && maxA.y >= minB.y &&
         minA.z <= maxB.z && maxA.z >= minB.z;
}

}  // namespace

SweepShape PrepareSweepShape(const WorldShape& world) {
  return PrepareSweepShape(world,
                           world.kind == ShapeKind::Box ? MakeBoxFrame(world.box) : BoxFrame{});
}

SweepShape PrepareSweepShape(const WorldShape& world, const BoxFrame& frame) {
  SweepShape shape;
  shape.kind = world.kind;
  switch (world.kind) {
    case ShapeKind::Box: {
      shape.center = Vec3d(frame.center);
      for (int i = 0; i < 3; ++i)
        shape.axis[i] = Vec3d(frame.axis[i]);
      shape.halfExtents = Vec3d(frame.halfExtents);
      Vec3d reach;
      reach.x = std::fabs(shape.axis[0].x) * shape.halfExtents.x +
                std::fabs(shape.axis[1].x) * shape.halfExtents.y +
                std::fabs(shape.axis[2].x) * shape.halfExtents.z;
      reach.y = std::fabs(shape.axis[0].y) * shape.halfExtents.x +
                std::fabs(shape.axis[1].y) * shape.halfExtents.y +
                std::fabs(shape.axis[2].y) * shape.halfExtents.z;
      reach.z = std::fabs(shape.axis[0].z) * shape.halfExtents.x +
                std::fabs(shape.axis[1].z) * shape.halfExtents.y +
                std::fabs(shape.axis[2].z) * shape.halfExtents.z;
      shape.boundsMin = shape.center - reach;
      shape.boundsMax = shape.center + reach;
      break;
    }
    case ShapeKind::Sphere:
      shape.a = shape.b = Vec3d(world.sphere.center);
      shape.radius = world.sphere.radius;
      break;
    case ShapeKind::Capsule:
      shape.a = Vec3d(world.capsule.a);
      shape.b = Vec3d(world.capsule.b);
      shape.radius = world.capsule.radius;
      break;
  }
  if (world.kind != ShapeKind::Box) {
    const Vec3d r(shape.radius, shape.radius, shape.radius);
    shape.boundsMin = Vec3d::Min(shape.a, shape.b) - r;
    shape.boundsMax = Vec3d::Max(shape.a, shape.b) + r;
  }
  return shape;
}

bool SweepCapsuleShape(const MovingCapsule& capsule, Vec3d displacement, const SweepShape& shape,
                       SweepHit& hit) {
  const double length = displacement.Length();
  if (!(length > 0.0)) return false;
  const double reach = capsule.radius + kSweepTolerance;
  const Vec3d pad(reach, reach, reach);
  const Vec3d lo = Vec3d::Min(Vec3d::Min(capsule.a, capsule.b),
                              Vec3d::Min(capsule.a + displacement, capsule.b + displacement));
  const Vec3d hi = Vec3d::Max(Vec3d::Max(capsule.a, capsule.b),
                              Vec3d::Max(capsule.a + displacement, capsule.b + displacement));
  if (!BoundsOverlap(lo - pad, hi + pad, shape.boundsMin, shape.boundsMax)) return false;

  const DistanceAlong distance(capsule, displacement, shape);
  Gap g = distance.At(0.0);
  if (g.gap <= kSweepTolerance) {
    // Touching or overlapping at the start: a hit only when moving into the shape.
    if (-Vec3d::Dot(displacement, g.normal) <= kTangentShare * length) return false;
    FillHit(0.0, g, hit);
    return true;
  }
  double time = 0.0;
  for (int step = 0; step < kMaxSweepSteps; ++step) {
    const double approach = -Vec3d::Dot(displacement, g.normal);
    // Convexity: a distance that does not shrink now never shrinks later.
    if (approach <= 0.0) return false;
    time += g.gap / approach;
    if (time > 1.0) return false;
    g = distance.At(time);
    if (g.gap <= kSweepTolerance) break;
  }
  // Either settled within the tolerance or out of steps; the time reached is safe either way.
  FillHit(time, g, hit);
  return true;
}

bool CapsulePenetration(const MovingCapsule& capsule, const SweepShape& shape, Penetration& out) {
  const Vec3d pad(capsule.radius, capsule.radius, capsule.radius);
  if (!BoundsOverlap(Vec3d::Min(capsule.a, capsule.b) - pad, Vec3d::Max(capsule.a, capsule.b) + pad,
                     shape.boundsMin, shape.boundsMax)) {
    return false;
  }
  const Gap g = DistanceAlong(capsule, Vec3d(), shape).At(0.0);
  if (g.gap >= -kSweepTolerance) return false;
  out = {-g.gap, g.normal, g.point};
  return true;
}

std::optional<CapsuleSweepResult> SweepCapsule(const CapsuleShape& capsule, Vector3 displacement,
                                               const WorldShape& shape) {
  SweepHit hit;
  if (!SweepCapsuleShape(ToMovingCapsule(capsule), Vec3d(displacement), PrepareSweepShape(shape),
                         hit)) {
    return std::nullopt;
  }
  return CapsuleSweepResult{static_cast<float>(hit.time), hit.point.ToFloat(),
                            hit.normal.ToFloat()};
}

std::optional<CapsulePenetrationResult> CapsuleOverlap(const CapsuleShape& capsule,
                                                       const WorldShape& shape) {
  Penetration p;
  if (!CapsulePenetration(ToMovingCapsule(capsule), PrepareSweepShape(shape), p)) {
    return std::nullopt;
  }
  return CapsulePenetrationResult{static_cast<float>(p.depth), p.direction.ToFloat()};
}

}  // namespace lapdash
