#include "platform/math/quaternion.h"

#include <fmt/format.h>

#include <cmath>

#include "platform/log/log.h"

namespace lapdash {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Below this cosine of the pitch (pitch within about 6e-4 degrees of +-90) yaw and roll can no
// longer be told apart from float rounding, so the readback treats the rotation as locked.
constexpr double kGimbalLockCos = 1e-5;

// Readback angles this close (degrees) to a multiple of 90 are taken as that multiple, so that
// rounding noise reads 0 rather than 359.99999 and 90 rather than 89.99999.
constexpr double kRightAngleSnap = 1e-4;

// Wraps an angle in degrees into [0, 360) and snaps it to a nearby right angle.
float WrapDegrees(double degrees) {
  double r = std::fmod(degrees, 360.0);
  if (r < 0.0) r += 360.0;
  double right = std::round(r / 90.0) * 90.0;
  if (std::fabs(r - right) < kRightAngleSnap) r = right;
  // 360 wraps to 0, and -0 (from atan2 of -0) is written as 0 in traces and scene files.
  if (r >= 360.0 || r == 0.0) r = 0.0;
  float out = static_cast<float>(r);
  // A value just under 360 can round up to 360.0f in float.
  return out >= 360.0f ? 0.0f : out;
}

// The quaternion of a rotation matrix given by its columns (rotated x, y and z axes).
Quaternion FromAxes(Vector3 r, Vector3 u, Vector3 f) {
  double m00 = r.x, m10 = r.y, m20 = r.z;
  double m01 = u.x, m11 = u.y, m21 = u.z;
  double m02 = f.x, m12 = f.y, m22 = f.z;
  double trace = m00 + m11 + m22;
  double qx, qy, qz, qw;
  // Divide by the largest of the four candidates to stay accurate (Shepperd's method).
  if (trace > 0.0) {
    double s = std::sqrt(trace + 1.0) * 2.0;
    qw = 0.25 * s;
    qx = (m21 - m12) / s;
    qy = (m02 - m20) / s;
    qz = (m10 - m01) / s;
  } else if (m00 > m11 && m00 > m22) {
    double s = std::sqrt(1.0 + m00 - m11 - m22) * 2.0;
    qw = (m21 - m12) / s;
    qx = 0.25 * s;
    qy = (m01 + m10) / s;
    qz = (m02 + m20) / s;
  } else if (m11 > m22) {
    double s = std::sqrt(1.0 + m11 - m00 - m22) * 2.0;
    qw = (m02 - m20) / s;
    qx = (m01 + m10) / s;
    qy = 0.25 * s;
    qz = (m12 + m21) / s;
  } else {
    double s = std::sqrt(1.0 + m22 - m00 - m11) * 2.0;
    qw = (m10 - m01) / s;
    qx = (m02 + m20) / s;
    qy = (m12 + m21) / s;
    qz = 0.25 * s;
  }
  double n = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
  return {static_cast<float>(qx / n), static_cast<float>(qy / n), static_cast<float>(qz / n),
          static_cast<float>(qw / n)};
}

}  // namespace

Quaternion Quaternion::Euler(float xDegrees, float yDegrees, float zDegrees) {
  float sxf, cxf, syf, cyf, szf, czf;
  SinCosDegrees(xDegrees * 0.5f, sxf, cxf);
  SinCosDegrees(yDegrees * 0.5f, syf, cyf);
  SinCosDegrees(zDegrees * 0.5f, szf, czf);
  double sx = sxf, cx = cxf, sy = syf, cy = cyf, sz = szf, cz = czf;
  // q = qy * qx * qz expanded, in double so the result is rounded to float only once.
  return {static_cast<float>(cy * sx * cz + sy * cx * sz),
          static_cast<float>(sy * cx * cz - cy * sx * sz),
          static_cast<float>(cy * cx * sz - sy * sx * cz),
          static_cast<float>(cy * cx * cz + sy * sx * sz)};
}

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
  Vector3 n = axis.Normalized();
  if (n == Vector3::Zero()) return Identity();
  float s, c;
  SinCosDegrees(degrees * 0.5f, s, c);
  return {n.x * s, n.y * s, n.z * s, c};
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  Vector3 f = forward.Normalized();
  if (f == Vector3::Zero()) {
    LogError(
        "Quaternion::LookRotation: the forward direction is zero; using the identity rotation");
    return Identity();
  }
  Vector3 r = Vector3::Cross(up, f);
  // With up parallel to forward (or zero) any roll fits; take the shortest turn from +z.
  if (r.SqrMagnitude() < 1e-12f) return FromToRotation(Vector3::Forward(), f);
  r.Normalize();
  Vector3 u = Vector3::Cross(f, r);
  return FromAxes(r, u, f);
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
  Vector3 a = from.Normalized();
  Vector3 b = to.Normalized();
  if (a == Vector3::Zero() || b == Vector3::Zero()) return Identity();
  float d = Vector3::Dot(a, b);
  if (d < -1.0f + 1e-6f) {
    // Opposite directions: half a turn about any axis perpendicular to from.
    Vector3 axis = Vector3::Cross(a, Vector3::Up());
    if (axis.SqrMagnitude() < 1e-6f) axis = Vector3::Cross(a, Vector3::Right());
    return AngleAxis(180.0f, axis);
  }
  Vector3 c = Vector3::Cross(a, b);
  return Quaternion(c.x, c.y, c.z, 1.0f + d).Normalized();
}

Vector3 Quaternion::EulerAngles() const {
  double qx = x, qy = y, qz = z, qw = w;
  double n = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
  if (n == 0.0) return Vector3::Zero();
  qx /= n;
  qy /= n;
  qz /= n;
  qw /= n;
  // The rotation matrix is Ry * Rx * Rz; its entries give the angles back.
  double m00 = 1.0 - 2.0 * (qy * qy + qz * qz);
  double m02 = 2.0 * (qx * qz + qw * qy);
  double m10 = 2.0 * (qx * qy + qw * qz);
  double m11 = 1.0 - 2.0 * (qx * qx + qz * qz);
  double m12 = 2.0 * (qy * qz - qw * qx);
  double m20 = 2.0 * (qx * qz - qw * qy);
  double m22 = 1.0 - 2.0 * (qx * qx + qy * qy);
  double cosPitch = std::hypot(m10, m11);
  constexpr double kToDeg = 180.0 / kPi;
  double pitch, yaw, roll;
  if (cosPitch > kGimbalLockCos) {
    pitch = std::atan2(-m12, cosPitch) * kToDeg;
    yaw = std::atan2(m02, m22) * kToDeg;
    roll = std::atan2(m10, m11) * kToDeg;
  } else {
    pitch = m12 < 0.0 ? 90.0 : -90.0;
    yaw = std::atan2(-m20, m00) * kToDeg;
    roll = 0.0;
  }
  return {WrapDegrees(pitch), WrapDegrees(yaw), WrapDegrees(roll)};
}

std::string Quaternion::ToString() const {
  return fmt::format("{}", *this);
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
  // The angle of the rotation between them, via atan2 so small angles stay accurate.
  Quaternion r = a.Inverse() * b;
  float vecLen = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
  return 2.0f * std::atan2(vecLen, std::fabs(r.w)) * kRad2Deg;
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
  double d = Dot(a, b);
  double sign = 1.0;
  if (d < 0.0) {
    // q and -q are the same rotation; go the shorter way.
    sign = -1.0;
    d = -d;
  }
  double wa, wb;
  if (d > 0.9995) {
    // Nearly the same rotation: a straight blend is as good and avoids dividing by ~0.
    wa = 1.0 - t;
    wb = t;
  } else {
    double theta = std::acos(d);
    double s = std::sin(theta);
    wa = std::sin((1.0 - t) * theta) / s;
    wb = std::sin(t * theta) / s;
  }
  wb *= sign;
  Quaternion q(static_cast<float>(wa * a.x + wb * b.x), static_cast<float>(wa * a.y + wb * b.y),
               static_cast<float>(wa * a.z + wb * b.z), static_cast<float>(wa * a.w + wb * b.w));
  return q.Normalized();
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta) {
  float angle = Angle(from, to);
  if (angle == 0.0f) return to;
  float t = maxDegreesDelta / angle;
  if (t >= 1.0f) return to;
  return SlerpUnclamped(from, to, t);
}

}  // namespace lapdash
