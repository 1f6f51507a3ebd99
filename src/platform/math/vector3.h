// Vector3: positions, directions and offsets in the left-handed, y-up world (+z forward).
#pragma once

#include <fmt/format.h>

#include <cassert>
#include <cmath>
#include <string>

#include "platform/math/mathf.h"

namespace lapdash {

// A 3D vector of floats: a point, a direction, a velocity or a scale.
struct Vector3 {
  float x = 0;  // right (+) / left (-)
  float y = 0;  // up (+) / down (-)
  float z = 0;  // forward (+) / back (-)

  // The zero vector.
  constexpr Vector3() = default;
  // A vector from its three components.
  constexpr Vector3(float xIn, float yIn, float zIn) : x(xIn), y(yIn), z(zIn) {}

  // Component by index: 0 is x, 1 is y, 2 is z.
  constexpr float& operator[](int i) {
    assert(i >= 0 && i < 3 && "Vector3 index must be 0 (x), 1 (y) or 2 (z)");
    return i == 0 ? x : (i == 1 ? y : z);
  }
  // Component by index: 0 is x, 1 is y, 2 is z.
  constexpr float operator[](int i) const {
    assert(i >= 0 && i < 3 && "Vector3 index must be 0 (x), 1 (y) or 2 (z)");
    return i == 0 ? x : (i == 1 ? y : z);
  }

  // Componentwise sum.
  friend constexpr Vector3 operator+(Vector3 a, Vector3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
  }
  // Componentwise difference.
  friend constexpr Vector3 operator-(Vector3 a, Vector3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
  }
  // The opposite vector.
  friend constexpr Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
  // Scaled by s.
  friend constexpr Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  // Scaled by s.
  friend constexpr Vector3 operator*(float s, Vector3 a) { return {a.x * s, a.y * s, a.z * s}; }
  // Divided by s.
  friend constexpr Vector3 operator/(Vector3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }

  // Adds b in place.
  constexpr Vector3& operator+=(Vector3 b) { return *this = *this + b; }
  // Subtracts b in place.
  constexpr Vector3& operator-=(Vector3 b) { return *this = *this - b; }
  // Scales by s in place.
  constexpr Vector3& operator*=(float s) { return *this = *this * s; }
  // Divides by s in place.
  constexpr Vector3& operator/=(float s) { return *this = *this / s; }

  // Exact componentwise equality; use ApproxEqual for computed values.
  friend constexpr bool operator==(Vector3 a, Vector3 b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
  }
  // Exact componentwise inequality.
  friend constexpr bool operator!=(Vector3 a, Vector3 b) { return !(a == b); }

  // Length.
  float Magnitude() const { return std::sqrt(SqrMagnitude()); }
  // Squared length (cheaper than Magnitude for comparisons).
  constexpr float SqrMagnitude() const { return x * x + y * y + z * z; }
  // This vector with length 1, or the zero vector when its length is 1e-5 or less.
  Vector3 Normalized() const {
    float m = Magnitude();
    return m > kEpsilon ? *this / m : Vector3();
  }
  // Makes this vector length 1 in place (the zero vector when its length is 1e-5 or less).
  void Normalize() { *this = Normalized(); }
  // Whether no component is infinite or NaN.
  bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
  // "(x, y, z)" with the shortest text that reads back to the same floats.
  std::string ToString() const;

  // Dot product.
  static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Cross product by the ordinary component formula: Cross(Right(), Up()) == Forward().
  static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  // Distance between two points.
  static float Distance(Vector3 a, Vector3 b) { return (a - b).Magnitude(); }
  // Interpolates from a to b by t clamped to [0, 1]; t = 1 gives b exactly.
  static constexpr Vector3 Lerp(Vector3 a, Vector3 b, float t) {
    return {lapdash::Lerp(a.x, b.x, t), lapdash::Lerp(a.y, b.y, t), lapdash::Lerp(a.z, b.z, t)};
  }
  // Interpolates from a to b by t without clamping t.
  static constexpr Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
  // Steps current towards target by at most maxDistanceDelta units, never past it.
  static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta) {
    Vector3 diff = target - current;
    float sqrDist = diff.SqrMagnitude();
    if (sqrDist == 0.0f ||
        (maxDistanceDelta >= 0.0f && sqrDist <= maxDistanceDelta * maxDistanceDelta))
      return target;
    return current + diff / std::sqrt(sqrDist) * maxDistanceDelta;
  }
  // Componentwise product.
  static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  // The part of v along onNormal (any length); zero when onNormal is (near) zero.
  static Vector3 Project(Vector3 v, Vector3 onNormal) {
    float sqrLen = onNormal.SqrMagnitude();
    if (sqrLen < kEpsilon * kEpsilon) return Vector3();
    return onNormal * (Dot(v, onNormal) / sqrLen);
  }
  // The part of v across the plane with the given normal (v minus its part along the normal).
  static Vector3 ProjectOnPlane(Vector3 v, Vector3 planeNormal) {
    return v - Project(v, planeNormal);
  }
  // Mirrors direction inDirection off the surface with the unit normal inNormal.
  static constexpr Vector3 Reflect(Vector3 inDirection, Vector3 inNormal) {
    return inDirection - inNormal * (2.0f * Dot(inNormal, inDirection));
  }
  // The unsigned angle between two directions, in degrees in [0, 180]; 0 if either is zero.
  static float Angle(Vector3 a, Vector3 b) {
    // atan2 of |a x b| and a . b stays accurate for nearly parallel vectors, unlike acos.
    float crossLen = Cross(a, b).Magnitude();
    float dot = Dot(a, b);
    if (crossLen == 0.0f && dot == 0.0f) return 0.0f;
    return std::atan2(crossLen, dot) * kRad2Deg;
  }
  // v shortened to maxLength units if longer; the direction is kept.
  static Vector3 ClampMagnitude(Vector3 v, float maxLength) {
    float sqrLen = v.SqrMagnitude();
    if (sqrLen <= maxLength * maxLength) return v;
    return v * (maxLength / std::sqrt(sqrLen));
  }
  // Componentwise minimum.
  static constexpr Vector3 Min(Vector3 a, Vector3 b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
  }
  // Componentwise maximum.
  static constexpr Vector3 Max(Vector3 a, Vector3 b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
  }
  // Whether a and b are within tolerance units of each other (length of the difference).
  static bool ApproxEqual(Vector3 a, Vector3 b, float tolerance = 1e-5f) {
    return (a - b).SqrMagnitude() <= tolerance * tolerance;
  }

  // (0, 0, 0).
  static constexpr Vector3 Zero() { return {0, 0, 0}; }
  // (1, 1, 1).
  static constexpr Vector3 One() { return {1, 1, 1}; }
  // (0, 1, 0).
  static constexpr Vector3 Up() { return {0, 1, 0}; }
  // (0, -1, 0).
  static constexpr Vector3 Down() { return {0, -1, 0}; }
  // (-1, 0, 0).
  static constexpr Vector3 Left() { return {-1, 0, 0}; }
  // (1, 0, 0).
  static constexpr Vector3 Right() { return {1, 0, 0}; }
  // (0, 0, 1).
  static constexpr Vector3 Forward() { return {0, 0, 1}; }
  // (0, 0, -1).
  static constexpr Vector3 Back() { return {0, 0, -1}; }
};

}  // namespace lapdash

// Formats a Vector3 as "(x, y, z)"; a float format applies to each component ("{:.2f}").
template <>
struct fmt::formatter<lapdash::Vector3> : fmt::formatter<float> {
  template <typename FormatContext>
  auto format(const lapdash::Vector3& v, FormatContext& ctx) const -> decltype(ctx.out()) {
    auto out = fmt::format_to(ctx.out(), "(");
    ctx.advance_to(out);
    out = fmt::formatter<float>::format(v.x, ctx);
    out = fmt::format_to(out, ", ");
    ctx.advance_to(out);
    out = fmt::formatter<float>::format(v.y, ctx);
    out = fmt::format_to(out, ", ");
    ctx.advance_to(out);
    out = fmt::formatter<float>::format(v.z, ctx);
    return fmt::format_to(out, ")");
  }
};
