/*
 * Stores position, rotation and scale relative to the parent and derives world values by recursing
 * up the parent chain. World setters convert their argument into the parent's space and hand it to
 * the local setters, which then mark the whole subtree as changed. Re-parenting rewrites the tree
 * links, can recompute the local values so the world pose stays, and then tells the owning object.
 */
#include "platform/core/transform.h"

#include <algorithm>

#include "platform/core/scene_object.h"

namespace lapdash {

// Descendants are marked too, since their world values depend on this one; the hook runs here
// before it runs on the children.
void Transform::MarkChanged() {
  ++changeCount_;
  if (changeHook_) changeHook_(changeHookContext_, *this);
  for (Transform* child : children_)
    child->MarkChanged();
}

void Transform::SetLocalPosition(Vector3 position) {
  localPosition_ = position;
  MarkChanged();
}

void Transform::SetLocalRotation(Quaternion rotation) {
  localRotation_ = rotation.Normalized();
  MarkChanged();
}

void Transform::SetLocalScale(Vector3 scale) {
  localScale_ = scale;
  MarkChanged();
}

// Scale, then rotation, then offset: with scale 2, no rotation and position (1,0,0), point (3,0,0)
// becomes (7,0,0) in the parent's space, which the parent then maps onward.
Vector3 Transform::TransformPoint(Vector3 point) const {
  Vector3 inParent = localRotation_ * Vector3::Scale(localScale_, point) + localPosition_;
  return parent_ ? parent_->TransformPoint(inParent) : inParent;
}

// Undoes TransformPoint in reverse order, outermost ancestor first. An axis with zero scale cannot
// be inverted and yields 0 instead of a division by zero.
Vector3 Transform::InverseTransformPoint(Vector3 point) const {
  Vector3 inParent = parent_ ? parent_->InverseTransformPoint(point) : point;
  Vector3 unrotated = localRotation_.Inverse() * (inParent - localPosition_);
  auto safeDiv = [](float v, float s) { return s != 0.0f ? v / s : 0.0f; };
  return {safeDiv(unrotated.x, localScale_.x), safeDiv(unrotated.y, localScale_.y),
          safeDiv(unrotated.z, localScale_.z)};
}

Vector3 Transform::Position() const {
  return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

void Transform::SetPosition(Vector3 position) {
  SetLocalPosition(parent_ ? parent_->InverseTransformPoint(position) : position);
}

void Transform::SetRotation(Quaternion rotation) {
  SetLocalRotation(parent_ ? parent_->Rotation().Inverse() * rotation : rotation);
}

void Transform::MakeAxes(Quaternion rotation) const {
  rotation.Axes(axes_.axes[0], axes_.axes[1], axes_.axes[2]);
  axes_.directions[0] = rotation * Vector3::Right();
  axes_.directions[1] = rotation * Vector3::Up();
  axes_.directions[2] = rotation * Vector3::Forward();
  axes_.of = rotation;
  axes_.made = true;
}

Vector3 Transform::LossyScale() const {
  return parent_ ? Vector3::Scale(parent_->LossyScale(), localScale_) : localScale_;
}

void Transform::DetachFromParent() {
  if (!parent_) return;
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  parent_ = nullptr;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  // The walk starts at the new parent itself, so passing this transform is refused as well, with
  // nothing changed.
  for (Transform* up = parent; up; up = up->parent_) {
    if (up == this) return;  // a transform cannot become its own descendant
  }
  // World values must be read while the old parent is still linked, because they are computed
  // through it.
  Vector3 position = Position();
  Quaternion rotation = Rotation();
  Vector3 scale = LossyScale();
  DetachFromParent();
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  // Local values are solved against the new parent: world scale 2 under a parent of scale 4 gives
  // local scale 0.5. Otherwise they stay as they are and the object moves with its new frame.
  if (worldPositionStays) {
    Vector3 parentScale = parent_ ? parent_->LossyScale() : Vector3::One();
    auto safeDiv = [](float v, float s) { return s != 0.0f ? v / s : 0.0f; };
    localScale_ = {safeDiv(scale.x, parentScale.x), safeDiv(scale.y, parentScale.y),
                   safeDiv(scale.z, parentScale.z)};
    localPosition_ = parent_ ? parent_->InverseTransformPoint(position) : position;
    localRotation_ = parent_ ? (parent_->Rotation().Inverse() * rotation).Normalized() : rotation;
  }
  MarkChanged();
  object_->OnParentChanged();
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return children_[static_cast<size_t>(index)];
}

Transform* Transform::Find(std::string_view name) const {
  std::string_view head = name;
  std::string_view rest;
  if (auto slash = name.find('/'); slash != std::string_view::npos) {
    head = name.substr(0, slash);
    rest = name.substr(slash + 1);
  }
  for (Transform* child : children_) {
    // The first child named head decides the result: if the rest of the path fails below it, later
    // siblings of the same name are not tried. For "a/b/c", head is "a" and rest is "b/c".
    if (child->object_->name == head) return rest.empty() ? child : child->Find(rest);
  }
  return nullptr;
}

Transform& Transform::Root() {
  Transform* t = this;
  while (t->parent_)
    t = t->parent_;
  return *t;
}

}  // namespace lapdash
