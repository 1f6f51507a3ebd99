// Capsule sweeps and penetration tests against boxes, spheres and capsules: the geometry under
// the character mover. Arithmetic is in double so that 10,000 units from the origin a skin width
// of a few hundredths of a unit still resolves.
#pragma once

#include <cmath>
#include <optional>

#include "platform/math/vector3.h"
#include "platform/physics/shapes.h"

namespace lapdash {

// A vector of doubles for sweep arithmetic.
struct Vec3d {
  double x = 0;  // x component
  double y = 0;  // y component
  double z = 0;  // z component

  // The zero vector.
  constexpr Vec3d() = default;
  // A vector from its three components.
  constexpr Vec3d(double xIn, double yIn, double zIn) : x(xIn), y(yIn), z(zIn) {}
  // The exact double value of a float vector.
  explicit constexpr Vec3d(Vector3 v) : x(v.x), y(v.y), z(v.z) {}

  // The nearest float vector.
  Vector3 ToFloat() const {
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  }

  // Componentwise sum.
  friend constexpr Vec3d operator+(Vec3d a, Vec3d b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  // Componentwise difference.
  friend constexpr Vec3d operator-(Vec3d a, Vec3d b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  // The opposite vector.
  friend constexpr Vec3d operator-(Vec3d a) { return {-a.x, -a.y, -a.z}; }
  // Scaled by s.
  friend constexpr Vec3d operator*(Vec3d a, double s) { return {a.x * s, a.y * s, a.z * s}; }
  // Scaled by s.
  friend constexpr Vec3d operator*(double s, Vec3d a) { return {a.x * s, a.y * s, a.z * s}; }
  // Adds b in place.
  constexpr Vec3d& operator+=(Vec3d b) { return *this = *this + b; }
  // Subtracts b in place.
  constexpr Vec3d& operator-=(Vec3d b) { return *this = *this - b; }
  // Exact componentwise equality.
  friend constexpr bool operator==(Vec3d a, Vec3d b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
  }

  // Dot product.
  static constexpr double Dot(Vec3d a, Vec3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Cross product.
  static constexpr Vec3d Cross(Vec3d a, Vec3d b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  // Squared length.
  constexpr double LengthSquared() const { return x * x + y * y + z * z; }
  // Length.
  double Length() const { return std::sqrt(LengthSquared()); }
  // Componentwise minimum.
  static constexpr Vec3d Min(Vec3d a, Vec3d b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
  }
  // Componentwise maximum.
  static constexpr Vec3d Max(Vec3d a, Vec3d b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
  }
};

// A collider shape prepared once for many sweeps.
struct SweepShape {
  ShapeKind kind = ShapeKind::Box;  // which fields below are used
  Vec3d center;                     // box centre
  Vec3d axis[3];                    // box axes in world space (exact unit axes when axis-aligned)
  Vec3d halfExtents;                // box half sizes along its axes, in units
  Vec3d a;                          // sphere centre, or the first end of a capsule's segment
  Vec3d b;                          // the same as a for a sphere, the second end for a capsule
  double radius = 0;                // sphere or capsule radius in units; 0 for a box
  Vec3d boundsMin;                  // world bounds, smallest corner
  Vec3d boundsMax;                  // world bounds, largest corner
};

// Prepares a world shape for sweeps (box axes from its rotation, snapped when axis-aligned).
SweepShape PrepareSweepShape(const WorldShape& shape);
// The same with the box's frame already made (MakeBoxFrame of shape.box; unused for the other
// kinds): the physics world keeps one for every box collider.
SweepShape PrepareSweepShape(const WorldShape& shape, const BoxFrame& boxFrame);

// A moving capsule: the segment between its end-sphere centres and its radius.
struct MovingCapsule {
  Vec3d a;            // first end-sphere centre
  Vec3d b;            // second end-sphere centre
  double radius = 0;  // radius in units
};

// The double-precision form of a capsule shape.
inline MovingCapsule ToMovingCapsule(const CapsuleShape& capsule) {
  return {Vec3d(capsule.a), Vec3d(capsule.b), capsule.radius};
}

// The first touch found by a sweep.
struct SweepHit {
  double time = 0;  // fraction of the displacement travelled before the touch, in [0, 1]
  Vec3d point;      // contact point on the shape's surface
  Vec3d normal;     // unit contact normal, from the shape towards the capsule
  // Outward normals of the surfaces that meet at the touched spot: one box face, the two faces
  // of a box edge or the three of a corner; the contact normal for spheres and capsules.
  Vec3d faceNormals[3];
  int faceCount = 0;  // how many of faceNormals are set
};

// How far a capsule reaches into a shape.
struct Penetration {
  double depth = 0;  // units to move along direction until the capsule just touches
  Vec3d direction;   // unit direction that takes the capsule out of the shape
  Vec3d point;       // a point of the shape's surface near the deepest reach
};

// How close two shapes may get, in units, before a sweep counts them as touching.
inline constexpr double kSweepTolerance = 1e-5;

// Sweeps capsule along displacement against shape. Returns true with the first touch when the
// capsule comes within kSweepTolerance of the shape's surface. A capsule that starts touching or
// overlapping reports time 0 when it moves towards the shape, and no hit when it moves away or
// along the surface. Box faces give their exact face normal; edges, corners, spheres and capsules
// the radial normal. The time found never lies past the true first touch.
bool SweepCapsuleShape(const MovingCapsule& capsule, Vec3d displacement, const SweepShape& shape,
                       SweepHit& hit);

// Whether capsule overlaps shape (by more than kSweepTolerance); fills out with the shortest
// way out found (exact for shallow overlaps, along a separating axis for a capsule whose core
// segment reaches inside a box).
bool CapsulePenetration(const MovingCapsule& capsule, const SweepShape& shape, Penetration& out);

// The first touch of a capsule swept against a plain shape, in floats.
struct CapsuleSweepResult {
  float time = 0;  // fraction of the displacement travelled before the touch, in [0, 1]
  Vector3 point;   // contact point on the shape's surface
  Vector3 normal;  // unit contact normal, from the shape towards the capsule
};

// SweepCapsuleShape for float shapes: the first touch, or none.
std::optional<CapsuleSweepResult> SweepCapsule(const CapsuleShape& capsule, Vector3 displacement,
                                               const WorldShape& shape);

// The overlap of a capsule with a plain shape, in floats.
struct CapsulePenetrationResult {
  float depth = 0;    // units to move along direction until the capsule just touches
  Vector3 direction;  // unit direction that takes the capsule out of the shape
};

// CapsulePenetration for float shapes: the way out, or none when they do not overlap.
std::optional<CapsulePenetrationResult> CapsuleOverlap(const CapsuleShape& capsule,
                                                       const WorldShape& shape);

}  // namespace lapdash
