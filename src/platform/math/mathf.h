// Scalar gameplay math: clamping, interpolation, angles in degrees, and exact sin/cos at
// right angles.
#pragma once

#include <cmath>

namespace lapdash {

// Degrees to radians: multiply an angle in degrees by this.
inline constexpr float kDeg2Rad = 3.14159265358979323846f / 180.0f;

// Radians to degrees: multiply an angle in radians by this.
inline constexpr float kRad2Deg = 180.0f / 3.14159265358979323846f;

// The tolerance of Approximately and the smallest length the vector code treats as non-zero.
inline constexpr float kEpsilon = 1e-5f;

// Limits v to [lo, hi].
constexpr float Clamp(float v, float lo, float hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// Limits an integer v to [lo, hi].
constexpr int Clamp(int v, int lo, int hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// Limits v to [0, 1].
constexpr float Clamp01(float v) {
  return Clamp(v, 0.0f, 1.0f);
}

// Interpolates from a to b by t, with t clamped to [0, 1]; t = 1 gives b exactly.
constexpr float Lerp(float a, float b, float t) {
  t = Clamp01(t);
  return t == 1.0f ? b : a + (b - a) * t;
}

// Interpolates from a to b by t without clamping t (t > 1 extrapolates past b).
constexpr float LerpUnclamped(float a, float b, float t) {
  return a + (b - a) * t;
}

// Where v lies between a and b, as a fraction clamped to [0, 1]; 0 when a == b.
constexpr float InverseLerp(float a, float b, float v) {
  return a == b ? 0.0f : Clamp01((v - a) / (b - a));
}

// Steps current towards target by at most maxDelta (same units), never past it.
constexpr float MoveTowards(float current, float target, float maxDelta) {
  float diff = target - current;
  if ((diff < 0 ? -diff : diff) <= maxDelta) return target;
  return current + (diff < 0 ? -maxDelta : maxDelta);
}

// Whether a and b are equal within kEpsilon, or within a relative 1e-6 for large values.
inline bool Approximately(float a, float b) {
  float scale = std::fmax(std::fabs(a), std::fabs(b));
  return std::fabs(a - b) <= std::fmax(kEpsilon, 1e-6f * scale);
}

// Wraps t into [0, length): Repeat(370, 360) == 10, Repeat(-90, 360) == 270.
inline float Repeat(float t, float length) {
  if (length <= 0.0f) return 0.0f;
  float r = t - std::floor(t / length) * length;
  // Rounding can land exactly on length for tiny negative t; that is the start of the range.
  return r >= length ? 0.0f : Clamp(r, 0.0f, length);
}

// Bounces t between 0 and length (0 .. length .. 0 ..).
inline float PingPong(float t, float length) {
  float r = Repeat(t, length * 2.0f);
  return length - std::fabs(r - length);
}

// The shortest signed turn from angle a to angle b, in degrees, in (-180, 180].
inline float DeltaAngle(float a, float b) {
  float d = Repeat(b - a, 360.0f);
  return d > 180.0f ? d - 360.0f : d;
}

// Interpolates between two angles in degrees along the shorter way, t clamped to [0, 1].
inline float LerpAngle(float a, float b, float t) {
  return a + DeltaAngle(a, b) * Clamp01(t);
}

// Turns angle current towards target (degrees) by at most maxDelta degrees, the shorter way.
inline float MoveTowardsAngle(float current, float target, float maxDelta) {
  float delta = DeltaAngle(current, target);
  if (std::fabs(delta) <= maxDelta) return current + delta;
  return MoveTowards(current, current + delta, maxDelta);
}

// 1 for v >= 0 (zero included), -1 for negative v.
constexpr float Sign(float v) {
  return v >= 0.0f ? 1.0f : -1.0f;
}

// Sine and cosine of an angle in degrees. Multiples of 90 give exact 0 and ±1, and multiples
// of 45 give sine and cosine of exactly equal size, so axis-aligned rotations stay exact.
void SinCosDegrees(float degrees, float& sinOut, float& cosOut);

}  // namespace lapdash
