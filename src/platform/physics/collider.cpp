/*
 * Turns collider settings and the object's transform into world-space shapes, and ties a
 * collider's enabled life to the physics world. Enabling registers it, which sets world_ and
 * proxy_; disabling drops the record but leaves world_ set, so that OnDestroy can still forget its
 * trigger pairs. Awake writes sizes that are too small back as the minimum and logs them, while
 * the shape getters clamp again silently, because a setting can also be assigned after Awake.
 */
#include "platform/physics/collider.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/physics/physics_world.h"

namespace lapdash {
namespace {

// A mirrored object has a negative scale; dropping the sign keeps half sizes and radii from
// turning negative.
Vector3 AbsScale(const Transform& transform) {
  Vector3 s = transform.LossyScale();
  return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}

// NaN fails the comparison and so becomes the minimum too; std::max(v, kMinColliderSize) would
// pass it on.
float AtLeastMin(float v) {
  return v >= kMinColliderSize ? v : kMinColliderSize;
}

Vector3 AtLeastMin(Vector3 v) {
  return {AtLeastMin(v.x), AtLeastMin(v.y), AtLeastMin(v.z)};
}

}  // namespace

Collider::~Collider() {
  // Normally OnDisable and OnDestroy have run; a collider freed without them (never awoken)
  // still must not leave a record behind.
  if (world_) {
    if (proxy_ >= 0) world_->Unregister(*this);
    world_->Forget(*this);
  }
}

Aabb Collider::GetWorldBounds() const {
  return BoundsOf(GetWorldShape());
}

void Collider::MarkShapeChanged() {
  // Without a record there is nothing to mark, since registering computes the shape afresh; the
  // world also uses proxy_ directly as an index, so -1 must not reach it.
  if (world_ && proxy_ >= 0) world_->MarkShapeChanged(*this);
}

void Collider::OnEnable() {
  PhysicsWorld::Of(GetEngine()).Register(*this);
}

void Collider::OnDisable() {
  if (world_ && proxy_ >= 0) world_->Unregister(*this);
}

void Collider::OnDestroy() {
  if (world_) world_->Forget(*this);
}

float Collider::ClampSize(float value, const char* what) const {
  if (value >= kMinColliderSize) return value;
  LogErrorFormat("{0} on '{1}': {2} {3} is not positive; using {4}",
                 Type() ? Type()->name : "Collider", GetObject().name, what, value,
                 kMinColliderSize);
  return kMinColliderSize;
}

Vector3 Collider::ClampSize(Vector3 value, const char* what) const {
  if (value.x >= kMinColliderSize && value.y >= kMinColliderSize && value.z >= kMinColliderSize) {
    return value;
  }
  LogErrorFormat("{0} on '{1}': {2} {3} is not positive on every axis; using {4}",
                 Type() ? Type()->name : "Collider", GetObject().name, what, value,
                 AtLeastMin(value));
  return AtLeastMin(value);
}

// ---- Box ----

WorldShape BoxCollider::GetWorldShape() const {
  const Transform& t = GetTransform();
  WorldShape shape;
  shape.kind = ShapeKind::Box;
  shape.box.center = t.TransformPoint(center);
  // The minimum applies before the scale: size 2 at scale -3 gives a half size of 3, and a zero
  // scale still gives a flat box.
  shape.box.halfExtents = Vector3::Scale(AtLeastMin(size.Get()), AbsScale(t)) * 0.5f;
  shape.box.rotation = t.Rotation();
  return shape;
}

void BoxCollider::Awake() {
  Vector3 fixed = ClampSize(size.Get(), "size");
  // Assigning a setting marks the shape as changed, so a valid size is left alone.
  if (fixed != size.Get()) size = fixed;
}

// ---- Sphere ----

WorldShape SphereCollider::GetWorldShape() const {
  const Transform& t = GetTransform();
  Vector3 s = AbsScale(t);
  WorldShape shape;
  shape.kind = ShapeKind::Sphere;
  shape.sphere.center = t.TransformPoint(center);
  // A sphere cannot stretch, so the largest axis wins: radius 0.5 at scale (1, 2, 3) becomes 1.5.
  shape.sphere.radius = AtLeastMin(radius) * std::max({s.x, s.y, s.z});
  return shape;
}

void SphereCollider::Awake() {
  float fixed = ClampSize(radius, "radius");
  if (fixed != radius) radius = fixed;
}

// ---- Capsule ----

CapsuleShape WorldCapsule(const Transform& transform, Vector3 center, float radius, float height,
                          int axis) {
  // Axis indexes s and axes below, so a value out of range falls back to y here as well as in
  // Awake.
  if (axis < 0 || axis > 2) axis = 1;
  Vector3 s = AbsScale(transform);
  float radialScale = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
  float worldRadius = AtLeastMin(radius) * radialScale;
  float halfLength = 0.5f * AtLeastMin(height) * s[axis];
  // Height includes both round ends: at scale 1, radius 0.5 and height 2 leave a half segment of 1
  // - 0.5 = 0.5. A height below twice the radius gives 0, a sphere that keeps its full radius.
  float halfSegment = std::max(0.0f, halfLength - worldRadius);
  Vector3 axes[3];
  transform.WorldAxes(axes[0], axes[1], axes[2]);
  Vector3 dir = axes[axis];
  // Most capsules sit on their object's origin: skip the point transform for them.
  Vector3 c = center == Vector3() ? transform.Position() : transform.TransformPoint(center);
  return {c - dir * halfSegment, c + dir * halfSegment, worldRadius};
}

WorldShape CapsuleCollider::GetWorldShape() const {
  WorldShape shape;
  shape.kind = ShapeKind::Capsule;
  shape.capsule = WorldCapsule(GetTransform(), center, radius, height, direction);
  return shape;
}

void CapsuleCollider::Awake() {
  float fixedRadius = ClampSize(radius, "radius");
  if (fixedRadius != radius) radius = fixedRadius;
  float fixedHeight = ClampSize(height, "height");
  if (fixedHeight != height) height = fixedHeight;
  if (direction < 0 || direction > 2) {
    LogErrorFormat("CapsuleCollider on '{0}': direction {1} is not 0 (x), 1 (y) or 2 (z); using 1",
                   GetObject().name, direction.Get());
    direction = 1;
  }
}

}  // namespace lapdash
