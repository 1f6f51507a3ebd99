// Position, rotation and scale of a scene object, and its place in the object tree.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/math/quaternion.h"
#include "platform/math/vector3.h"

namespace lapdash {

class SceneObject;

// The transform of one scene object. Local values are relative to the parent; world values are
// computed through the parents. Every change bumps a counter that the physics world watches.
class Transform {
 public:
  explicit Transform(SceneObject& owner) : object_(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  // The object this transform belongs to.
  SceneObject& GetObject() const { return *object_; }

  // Position relative to the parent, in units.
  Vector3 LocalPosition() const { return localPosition_; }
  // Sets the position relative to the parent.
  void SetLocalPosition(Vector3 position);
  // Rotation relative to the parent.
  Quaternion LocalRotation() const { return localRotation_; }
  // Sets the rotation relative to the parent.
  void SetLocalRotation(Quaternion rotation);
  // Rotation relative to the parent as Euler degrees, each in [0, 360).
  Vector3 LocalEulerAngles() const { return localRotation_.EulerAngles(); }
  // Sets the rotation relative to the parent from Euler degrees.
  void SetLocalEulerAngles(Vector3 degrees) { SetLocalRotation(Quaternion::Euler(degrees)); }
  // Scale relative to the parent.
  Vector3 LocalScale() const { return localScale_; }
  // Sets the scale relative to the parent.
  void SetLocalScale(Vector3 scale);
  // Sets the position and rotation relative to the parent without telling anyone: for a writer
  // of many transforms of one tree (the animator's pose), which then calls NotifyChanged once
  // on each topmost transform it wrote instead of marking lower ones again with every write.
  void SetLocalPoseQuietly(Vector3 position, Quaternion rotation) {
    localPosition_ = position;
    localRotation_ = rotation.Normalized();
  }
  // Tells this transform and everything below it of a change (change counts, change hooks),
  // as every setter does.
  void NotifyChanged() { MarkChanged(); }

  // World position, in units.
  Vector3 Position() const;
  // Moves the object to a world position (no collision: teleports move movers too).
  void SetPosition(Vector3 position);
  // World rotation.
  Quaternion Rotation() const {
    return parent_ ? parent_->Rotation() * localRotation_ : localRotation_;
  }
  // Sets the world rotation.
  void SetRotation(Quaternion rotation);
  // World rotation as Euler degrees, each in [0, 360).
  Vector3 EulerAngles() const { return Rotation().EulerAngles(); }
  // Sets the world rotation from Euler degrees.
  void SetEulerAngles(Vector3 degrees) { SetRotation(Quaternion::Euler(degrees)); }
  // World scale, the product of the scales up the tree (rotations of parents ignored).
  Vector3 LossyScale() const;

  // The world rotation's axes (Quaternion::Axes of Rotation()). Kept from the last call while
  // the rotation stays bit for bit the same: a runner reads them several times a frame.
  void WorldAxes(Vector3& right, Vector3& up, Vector3& forward) const {
    const AxesMemo& memo = Axes();
    right = memo.axes[0];
    up = memo.axes[1];
    forward = memo.axes[2];
  }

  // The world direction of local +z (Rotation() * Vector3::Forward()).
  Vector3 Forward() const { return Axes().directions[2]; }
  // The world direction of local +y (Rotation() * Vector3::Up()).
  Vector3 Up() const { return Axes().directions[1]; }
  // The world direction of local +x (Rotation() * Vector3::Right()).
  Vector3 Right() const { return Axes().directions[0]; }

  // Moves by a world-space offset.
  void Translate(Vector3 offset) { SetPosition(Position() + offset); }
  // A local point in world space.
  Vector3 TransformPoint(Vector3 point) const;
  // A world point in local space.
  Vector3 InverseTransformPoint(Vector3 point) const;
  // A local direction in world space (rotation only).
  Vector3 TransformDirection(Vector3 direction) const { return Rotate(direction); }
  // A world direction in local space (rotation only).
  Vector3 InverseTransformDirection(Vector3 direction) const {
    return Rotation().Inverse() * direction;
  }

  // The parent, or null for a root.
  Transform* Parent() const { return parent_; }
  // Re-parents; with worldPositionStays the world position, rotation and scale are kept.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  // The direct children, in the order they were attached.
  const std::vector<Transform*>& Children() const { return children_; }
  // The number of direct children.
  int ChildCount() const { return static_cast<int>(children_.size()); }
  // The child at an index, or null when out of range.
  Transform* GetChild(int index) const;
  // The first direct child with this name; "a/b" walks down a path. Null when none.
  Transform* Find(std::string_view name) const;
  // The topmost ancestor (itself for a root).
  Transform& Root();

  // Grows whenever this transform or an ancestor moves, turns or scales.
  std::uint32_t ChangeCount() const { return changeCount_; }

  // Called after each change of this transform or an ancestor, with the context it was set
  // with; the physics world uses it to find moved colliders without scanning all of them.
  using ChangeHook = void (*)(void* context, Transform& changed);
  // Sets the change hook (one per transform; null clears it).
  void SetChangeHook(ChangeHook hook, void* context) {
    changeHook_ = hook;
    changeHookContext_ = context;
  }
  // The context of the change hook, or null when none is set.
  void* ChangeHookContext() const { return changeHook_ ? changeHookContext_ : nullptr; }

 private:
  friend class Engine;

  void MarkChanged();
  void DetachFromParent();
  // What WorldAxes keeps: the rotation, its axes, and the rotated unit axes as Quaternion's
  // operator* gives them (its sums may give other zero signs than the axes themselves).
  struct AxesMemo {
    Quaternion of;
    Vector3 axes[3];
    Vector3 directions[3];
    bool made = false;
  };
  // The memo, made again when the world rotation changed by a bit.
  const AxesMemo& Axes() const {
    const Quaternion rotation = Rotation();
    if (!axes_.made || !SameBits(rotation, axes_.of)) MakeAxes(rotation);
    return axes_;
  }
  // By bits, not by value: -0 and 0 may give axes with other zero signs, NaN never equals.
  static bool SameBits(Quaternion a, Quaternion b) { return std::memcmp(&a, &b, sizeof a) == 0; }
  void MakeAxes(Quaternion rotation) const;
  // Rotation() * v, with the axes of WorldAxes (the same arithmetic as Quaternion's).
  Vector3 Rotate(Vector3 v) const {
    const AxesMemo& memo = Axes();
    return memo.axes[0] * v.x + memo.axes[1] * v.y + memo.axes[2] * v.z;
  }

  SceneObject* object_;
  Vector3 localPosition_;
  Quaternion localRotation_;
  Vector3 localScale_ = Vector3::One();
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  std::uint32_t changeCount_ = 0;
  ChangeHook changeHook_ = nullptr;
  void* changeHookContext_ = nullptr;
  mutable AxesMemo axes_;  // WorldAxes' memo
};

}  // namespace lapdash
