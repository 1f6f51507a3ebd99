// Quaternion: rotations in the left-handed, y-up world. Euler angles are degrees applied
// z, then x, then y, so yaw 90 turns +z (forward) to +x and pitch 90 turns forward to -y.
#pragma once

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "platform/math/mathf.h"
#include "platform/math/vector3.h"

namespace lapdash {

// A rotation as a unit quaternion (x, y, z the vector part, w the scalar part).
struct Quaternion {
  float x = 0;  // vector part, x
  float y = 0;  // vector part, y
  float z = 0;  // vector part, z
  float w = 1;  // scalar part

  // The identity rotation.
  constexpr Quaternion() = default;
  // A quaternion from its four components (not normalized).
  constexpr Quaternion(float xIn, float yIn, float zIn, float wIn)
      : x(xIn), y(yIn), z(zIn), w(wIn) {}

  // The rotation that changes nothing.
  static constexpr Quaternion Identity() { return {0, 0, 0, 1}; }
  // The rotation from Euler angles in degrees: z (roll) first, then x (pitch), then y (yaw).
  static Quaternion Euler(Vector3 degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
  // The rotation from Euler angles in degrees: z (roll) first, then x (pitch), then y (yaw).
  static Quaternion Euler(float xDegrees, float yDegrees, float zDegrees);
  // The rotation of degrees about axis (any length; a zero axis gives the identity).
  static Quaternion AngleAxis(float degrees, Vector3 axis);
  // The rotation whose forward is forward and whose up is as close to up as possible; the
  // identity (with an error log line) when forward is zero.
  static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::Up());
  // The shortest rotation that turns direction from to direction to.
  static Quaternion FromToRotation(Vector3 from, Vector3 to);

  // This rotation's Euler angles in degrees, each in [0, 360). At pitch ±90 (gimbal lock) the
  // roll reads 0 and the yaw carries the whole turn about the vertical.
  Vector3 EulerAngles() const;

  // Composition: (a * b) rotates by b first, then by a.
  friend constexpr Quaternion operator*(Quaternion a, Quaternion b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
  }
  // Composes in place: q *= b rotates by b first, then by the old q.
  constexpr Quaternion& operator*=(Quaternion b) { return *this = *this * b; }
  // Rotates vector v. Rotations within float rounding of a multiple of 90 degrees about the
  // axes map axis vectors to exact axis vectors.
  Vector3 operator*(Vector3 v) const {
    Vector3 right, up, forward;
    Axes(right, up, forward);
    return right * v.x + up * v.y + forward * v.z;
  }

  // Exact componentwise equality (q and -q are the same rotation but compare unequal).
  friend constexpr bool operator==(Quaternion a, Quaternion b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
  }
  // Exact componentwise inequality.
  friend constexpr bool operator!=(Quaternion a, Quaternion b) { return !(a == b); }

  // The opposite rotation (for a unit quaternion, the conjugate).
  Quaternion Inverse() const {
    float n = x * x + y * y + z * z + w * w;
    if (n <= 0.0f) return Identity();
    float inv = 1.0f / n;
    return {-x * inv, -y * inv, -z * inv, w * inv};
  }
  // This quaternion with length 1; the identity when its length is 1e-5 or less.
  Quaternion Normalized() const {
    float n = std::sqrt(x * x + y * y + z * z + w * w);
    if (n <= kEpsilon) return Identity();
    return {x / n, y / n, z / n, w / n};
  }
  // Makes this quaternion length 1 in place (the identity when its length is 1e-5 or less).
  void Normalize() { *this = Normalized(); }

  // The rotated +z axis.
  Vector3 Forward() const;
  // The rotated +y axis.
  Vector3 Up() const;
  // The rotated +x axis.
  Vector3 Right() const;
  // The rotated +x, +y and +z axes at once (the columns of the rotation matrix), snapped to
  // exact axis vectors when the rotation is within float rounding of an axis-aligned one.
  void Axes(Vector3& right, Vector3& up, Vector3& forward) const;

  // "(x, y, z, w)" with the shortest text that reads back to the same floats.
  std::string ToString() const;

  // Four-component dot product (cosine of half the angle between unit rotations, up to sign).
  static constexpr float Dot(Quaternion a, Quaternion b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  }
  // The angle between two rotations in degrees, in [0, 180].
  static float Angle(Quaternion a, Quaternion b);
  // Whether a and b are the same rotation within toleranceDegrees (q and -q count as equal).
  static bool ApproxEqual(Quaternion a, Quaternion b, float toleranceDegrees = 1e-3f) {
    return Angle(a, b) <= toleranceDegrees;
  }
  // Spherical interpolation along the shorter arc, t clamped to [0, 1].
  static Quaternion Slerp(Quaternion a, Quaternion b, float t) {
    return SlerpUnclamped(a, b, Clamp01(t));
  }
  // Spherical interpolation along the shorter arc without clamping t.
  static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
  // Turns from towards to by at most maxDegreesDelta degrees, never past it.
  static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta);
};

// Rotation matrix columns from the quaternion; inline because every vector rotation uses it.
inline void Quaternion::Axes(Vector3& right, Vector3& up, Vector3& forward) const {
  float xx = x * x, yy = y * y, zz = z * z;
  float xy = x * y, xz = x * z, yz = y * z;
  float wx = w * x, wy = w * y, wz = w * z;
  right = {1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy)};
  up = {2.0f * (xy - wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx)};
  forward = {2.0f * (xz + wy), 2.0f * (yz - wx), 1.0f - 2.0f * (xx + yy)};
  // A 90-degree turn has half-angle components of sqrt(0.5), which floats cannot hold, so its
  // matrix comes out as 5.96e-8 instead of 0. When every entry is that close to 0 or +-1 the
  // rotation is axis-aligned (within 1e-6 radians) and the exact signed permutation is used;
  // physics relies on exact face normals of axis-aligned boxes.
  constexpr float kSnap = 1e-6f;
  auto nearAxisValue = [](float m) {
    float a = std::fabs(m);
    return a <= kSnap || std::fabs(a - 1.0f) <= kSnap;
  };
  auto nearAxis = [&](Vector3 c) {
    return nearAxisValue(c.x) && nearAxisValue(c.y) && nearAxisValue(c.z);
  };
  if (!nearAxis(right) || !nearAxis(up) || !nearAxis(forward)) return;
  auto snap = [](float m) { return std::fabs(m) <= 0.5f ? 0.0f : std::copysign(1.0f, m); };
  auto snapColumn = [&](Vector3& c) { c = {snap(c.x), snap(c.y), snap(c.z)}; };
  snapColumn(right);
  snapColumn(up);
  snapColumn(forward);
}

inline Vector3 Quaternion::Forward() const {
  Vector3 r, u, f;
  Axes(r, u, f);
  return f;
}

inline Vector3 Quaternion::Up() const {
  Vector3 r, u, f;
  Axes(r, u, f);
  return u;
}

inline Vector3 Quaternion::Right() const {
  Vector3 r, u, f;
  Axes(r, u, f);
  return r;
}

}  // namespace lapdash

// Formats a Quaternion as "(x, y, z, w)"; a float format applies to each component.
template <>
struct fmt::formatter<lapdash::Quaternion> : fmt::formatter<float> {
  template <typename FormatContext>
  auto format(const lapdash::Quaternion& q, FormatContext& ctx) const -> decltype(ctx.out()) {
    const float parts[4] = {q.x, q.y, q.z, q.w};
    auto out = ctx.out();
    for (int i = 0; i < 4; ++i) {
      *out++ = i == 0 ? '(' : ',';
      if (i > 0) *out++ = ' ';
      ctx.advance_to(out);
      out = fmt::formatter<float>::format(parts[i], ctx);
    }
    *out++ = ')';
    return out;
  }
};
