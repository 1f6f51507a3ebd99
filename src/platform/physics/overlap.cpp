#include "platform/physics/overlap.h"

#include <algorithm>
#include <cmath>

namespace lapdash {

Vector3 ClosestPointOnSegment(Vector3 p, Vector3 a, Vector3 b) {
  Vector3 ab = b - a;
  float lengthSq = Vector3::Dot(ab, ab);
  if (lengthSq == 0.0f) return a;
  float t = std::clamp(Vector3::Dot(p - a, ab) / lengthSq, 0.0f, 1.0f);
  return a + ab * t;
}

float SegmentSegmentDistanceSq(Vector3 p0, Vector3 p1, Vector3 q0, Vector3 q1) {
  // Closest points of two segments by clamping the line parameters in turn (Ericson, 5.1.9).
  Vector3 d1 = p1 - p0;
  Vector3 d2 = q1 - q0;
  Vector3 r = p0 - q0;
  float a = Vector3::Dot(d1, d1);
  float e = Vector3::Dot(d2, d2);
  float f = Vector3::Dot(d2, r);
  float s = 0.0f;
  float t = 0.0f;
  if (a == 0.0f && e == 0.0f) {
    return Vector3::Dot(r, r);
  }
  if (a == 0.0f) {
    t = std::clamp(f / e, 0.0f, 1.0f);
  } else {
    float c = Vector3::Dot(d1, r);
    if (e == 0.0f) {
      s = std::clamp(-c / a, 0.0f, 1.0f);
    } else {
      float b = Vector3::Dot(d1, d2);
      float denom = a * e - b * b;
      s = denom > 0.0f ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
      t = (b * s + f) / e;
      if (t < 0.0f) {
        t = 0.0f;
        s = std::clamp(-c / a, 0.0f, 1.0f);
      } else if (t > 1.0f) {
        t = 1.0f;
        s = std::clamp((b - c) / a, 0.0f, 1.0f);
      }
    }
  }
  Vector3 between = (p0 + d1 * s) - (q0 + d2 * t);
  return Vector3::Dot(between, between);
}

float PointBoxDistanceSq(Vector3 p, const BoxFrame& box) {
  Vector3 local = ToBoxLocal(box, p);
  float sum = 0.0f;
  for (int i = 0; i < 3; ++i) {
    float h = box.halfExtents[i];
    float excess = local[i] < -h ? local[i] + h : (local[i] > h ? local[i] - h : 0.0f);
    sum += excess * excess;
  }
  return sum;
}

float SegmentBoxDistanceSq(Vector3 a, Vector3 b, const BoxFrame& box) {
  // The squared distance from the moving point a + t (b - a) to the box is a convex piecewise
  // quadratic in t; its pieces change where a coordinate crosses a face plane. Minimising each
  // piece exactly gives the exact distance without iteration.
  Vector3 p = ToBoxLocal(box, a);
  Vector3 u = ToBoxLocal(box, b) - p;
  float breaks[8];
  int count = 0;
  breaks[count++] = 0.0f;
  for (int i = 0; i < 3; ++i) {
    if (u[i] == 0.0f) continue;
    for (float bound : {-box.halfExtents[i], box.halfExtents[i]}) {
      float t = (bound - p[i]) / u[i];
      if (t > 0.0f && t < 1.0f) breaks[count++] = t;
    }
  }
  breaks[count++] = 1.0f;
  // At most eight values: an insertion sort (std::sort here trips g++ 12's bounds warning).
  for (int i = 1; i < count; ++i) {
    float v = breaks[i];
    int j = i;
    for (; j > 0 && breaks[j - 1] > v; --j)
      breaks[j] = breaks[j - 1];
    breaks[j] = v;
  }
  float best = INFINITY;
  for (int k = 0; k + 1 < count; ++k) {
    float t0 = breaks[k];
    float t1 = breaks[k + 1];
    float mid = 0.5f * (t0 + t1);
    // On this piece each coordinate stays below, inside or above its slab: sum the squares of
    // the outside ones as q2 t^2 + q1 t + q0.
    float q2 = 0.0f, q1 = 0.0f, q0 = 0.0f;
    for (int i = 0; i < 3; ++i) {
      float h = box.halfExtents[i];
      float x = p[i] + u[i] * mid;
      float bound;
      if (x < -h) {
        bound = -h;
      } else if (x > h) {
        bound = h;
      } else {
        continue;
      }
      float c = p[i] - bound;
      q2 += u[i] * u[i];
      q1 += 2.0f * u[i] * c;
      q0 += c * c;
    }
    float t = q2 > 0.0f ? std::clamp(-q1 / (2.0f * q2), t0, t1) : t0;
    float value = std::max(0.0f, (q2 * t + q1) * t + q0);
    best = std::min(best, value);
  }
  return best;
}

bool SphereSphereOverlap(const SphereShape& a, const SphereShape& b) {
  Vector3 d = a.center - b.center;
  float r = a.radius + b.radius;
  return Vector3::Dot(d, d) <= r * r;
}

bool SphereCapsuleOverlap(const SphereShape& s, const CapsuleShape& c) {
  Vector3 d = s.center - ClosestPointOnSegment(s.center, c.a, c.b);
  float r = s.radius + c.radius;
  return Vector3::Dot(d, d) <= r * r;
}

bool SphereBoxOverlap(const SphereShape& s, const BoxFrame& box) {
  return PointBoxDistanceSq(s.center, box) <= s.radius * s.radius;
}

bool CapsuleCapsuleOverlap(const CapsuleShape& a, const CapsuleShape& b) {
  float r = a.radius + b.radius;
  return SegmentSegmentDistanceSq(a.a, a.b, b.a, b.b) <= r * r;
}

bool CapsuleBoxOverlap(const CapsuleShape& c, const BoxFrame& box) {
  const float r2 = c.radius * c.radius;
  // An end sphere touching the box settles it (a runner inside a volume); else the whole axis.
  if (PointBoxDistanceSq(c.a, box) <= r2 || PointBoxDistanceSq(c.b, box) <= r2) return true;
  return SegmentBoxDistanceSq(c.a, c.b, box) <= r2;
}

bool BoxBoxOverlap(const BoxFrame& a, const BoxFrame& b) {
  // Separating axes (Ericson, 4.4.1): the 3 + 3 face axes and the 9 edge cross products, in a's
  // frame. The small term added to |R| keeps near-parallel edge pairs from producing a false
  // separating axis out of rounding noise.
  constexpr float kParallel = 1e-6f;
  float rot[3][3];
  float absRot[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      rot[i][j] = Vector3::Dot(a.axis[i], b.axis[j]);
      absRot[i][j] = std::fabs(rot[i][j]) + kParallel;
    }
  }
  Vector3 d = b.center - a.center;
  float t[3] = {Vector3::Dot(d, a.axis[0]), Vector3::Dot(d, a.axis[1]), Vector3::Dot(d, a.axis[2])};
  const Vector3& ea = a.halfExtents;
  const Vector3& eb = b.halfExtents;
  for (int i = 0; i < 3; ++i) {
    float ra = ea[i];
    float rb = eb[0] * absRot[i][0] + eb[1] * absRot[i][1] + eb[2] * absRot[i][2];
    if (std::fabs(t[i]) > ra + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    float ra = ea[0] * absRot[0][j] + ea[1] * absRot[1][j] + ea[2] * absRot[2][j];
    float rb = eb[j];
    float proj = t[0] * rot[0][j] + t[1] * rot[1][j] + t[2] * rot[2][j];
    if (std::fabs(proj) > ra + rb) return false;
  }
  for (int i = 0; i < 3; ++i) {
    int i1 = (i + 1) % 3;
    int i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      int j1 = (j + 1) % 3;
      int j2 = (j + 2) % 3;
      float ra = ea[i1] * absRot[i2][j] + ea[i2] * absRot[i1][j];
      float rb = eb[j1] * absRot[i][j2] + eb[j2] * absRot[i][j1];
      float proj = t[i2] * rot[i1][j] - t[i1] * rot[i2][j];
      if (std::fabs(proj) > ra + rb) return false;
    }
  }
  return true;
}

bool ShapesOverlap(const WorldShape& a, const BoxFrame& boxA, const WorldShape& b,
                   const BoxFrame& boxB) {
  switch (a.kind) {
    case ShapeKind::Sphere:
      switch (b.kind) {
        case ShapeKind::Sphere:
          return SphereSphereOverlap(a.sphere, b.sphere);
        case ShapeKind::Capsule:
          return SphereCapsuleOverlap(a.sphere, b.capsule);
        case ShapeKind::Box:
          return SphereBoxOverlap(a.sphere, boxB);
      }
      break;
    case ShapeKind::Capsule:
      switch (b.kind) {
        case ShapeKind::Sphere:
          return SphereCapsuleOverlap(b.sphere, a.capsule);
        case ShapeKind::Capsule:
          return CapsuleCapsuleOverlap(a.capsule, b.capsule);
        case ShapeKind::Box:
          return CapsuleBoxOverlap(a.capsule, boxB);
      }
      break;
    case ShapeKind::Box:
      switch (b.kind) {
        case ShapeKind::Sphere:
          return SphereBoxOverlap(b.sphere, boxA);
        case ShapeKind::Capsule:
          return CapsuleBoxOverlap(b.capsule, boxA);
        case ShapeKind::Box:
          return BoxBoxOverlap(boxA, boxB);
      }
      break;
  }
  return false;
}

}  // namespace lapdash
