// Collider components: the box, sphere and capsule shapes that ray casts, overlap tests, trigger
// volumes and the character mover see.
#pragma once

#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/scene_object.h"
#include "platform/math/vector3.h"
#include "platform/physics/shapes.h"

namespace lapdash {

class Collider;
class PhysicsWorld;

// The smallest size, radius or height a collider keeps; smaller or negative settings are
// raised to it with an error log line.
inline constexpr float kMinColliderSize = 1e-4f;

// A collider setting that reads like a plain value; assigning it tells the physics world that
// the shape changed, so the next query sees the new shape.
template <typename T>
class ColliderSetting {
 public:
  // A setting of owner with a starting value.
  ColliderSetting(Collider* owner, T value) : owner_(owner), value_(value) {}
  ColliderSetting(const ColliderSetting&) = delete;
  // Sets the value and marks the owner's shape as changed.
  ColliderSetting& operator=(const T& value);
  // Copies the value of another setting (not its owner).
  ColliderSetting& operator=(const ColliderSetting& other) { return *this = other.value_; }
  // The current value.
  operator const T&() const { return value_; }
  // The current value.
  const T& Get() const { return value_; }
  // Member access to the current value (size->x).
  const T* operator->() const { return &value_; }

 private:
  Collider* owner_;
  T value_;
};

// Base of every collider component. A collider registers with its engine's PhysicsWorld while
// it is enabled on an active object, and unregisters when disabled, deactivated or destroyed.
// Its shape follows its object's world position, rotation and lossy scale.
class Collider : public Component {
 public:
  Collider() = default;
  ~Collider() override;

  // A trigger volume: queries may see it, movers pass through it and get enter/exit events.
  ColliderSetting<bool> isTrigger{this, false};

  // The shape in world space, from the object's transform and this collider's settings.
  virtual WorldShape GetWorldShape() const = 0;
  // The world-space bounding box of GetWorldShape().
  Aabb GetWorldBounds() const;
  // The physics layer of the collider's object (0 to 31).
  int Layer() const { return GetObject().layer; }
  // True for a character mover; trigger volumes report enter/exit for movers and for the other
  // colliders on a mover's object.
  virtual bool IsMover() const { return false; }
  // Tells the world that the shape settings changed; ColliderSetting calls it on assignment,
  // derived kinds with plain fields call it themselves.
  void MarkShapeChanged();
  // Registers with the world.
  void OnEnable() override;
  // Unregisters from the world (trigger pairs end at the next physics step).
  void OnDisable() override;
  // Forgets every trigger pair of this collider.
  void OnDestroy() override;

 protected:
  // Raises a size below kMinColliderSize to it, with an error log line naming what was fixed.
  float ClampSize(float value, const char* what) const;
  // Raises each component of a size below kMinColliderSize to it, with an error log line.
  Vector3 ClampSize(Vector3 value, const char* what) const;

 private:
  friend class PhysicsWorld;
  PhysicsWorld* world_ = nullptr;  // the world this collider is registered with, or null
  std::int32_t proxy_ = -1;        // the world's record of this collider, or -1
};

// A box collider: an oriented box with its object's rotation.
class BoxCollider : public Collider {
 public:
  // Edge lengths in local units, before the object's scale.
  ColliderSetting<Vector3> size{this, Vector3(1, 1, 1)};
  // Centre in local units, before the object's scale.
  ColliderSetting<Vector3> center{this, Vector3()};

  // The box in world space: centre, half sizes scaled by the lossy scale, rotation.
  WorldShape GetWorldShape() const override;
  // Clamps a zero or negative size (error log line) once the scene's fields are applied.
  void Awake() override;
};

// A sphere collider.
class SphereCollider : public Collider {
 public:
  // Radius in local units, scaled by the largest lossy-scale component.
  ColliderSetting<float> radius{this, 0.5f};
  // Centre in local units, before the object's scale.
  ColliderSetting<Vector3> center{this, Vector3()};

  // The sphere in world space.
  WorldShape GetWorldShape() const override;
  // Clamps a zero or negative radius (error log line) once the scene's fields are applied.
  void Awake() override;
};

// A capsule collider: a cylinder with half-sphere ends along one local axis.
class CapsuleCollider : public Collider {
 public:
  // Radius of the ends and the cylinder, in local units.
  ColliderSetting<float> radius{this, 0.5f};
  // Total length end to end along the axis, in local units (at least 2 × radius).
  ColliderSetting<float> height{this, 2.0f};
  // Centre in local units, before the object's scale.
  ColliderSetting<Vector3> center{this, Vector3()};
  // The local axis of the capsule: 0 is x, 1 is y, 2 is z.
  ColliderSetting<int> direction{this, 1};

  // The capsule in world space.
  WorldShape GetWorldShape() const override;
  // Clamps a zero or negative radius or height (error log line) once the fields are applied.
  void Awake() override;
};

// The capsule of a local centre, radius, height and axis (0 x, 1 y, 2 z) on a transform, in world
// space; the mover uses it for its own capsule.
CapsuleShape WorldCapsule(const Transform& transform, Vector3 center, float radius, float height,
                          int axis);

template <typename T>
ColliderSetting<T>& ColliderSetting<T>::operator=(const T& value) {
  value_ = value;
  owner_->MarkShapeChanged();
  return *this;
}

}  // namespace lapdash
