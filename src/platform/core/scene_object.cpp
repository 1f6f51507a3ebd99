/*
 * Keeps a scene object's components and effective active state in step with the transform tree. A
 * new component is filled in, stored, then registered with the engine. An object counts as active
 * when its own flag and its parent's effective state are both true; changing the flag or the
 * parent recomputes this, and a difference is passed down to components and children.
 */
#include "platform/core/scene_object.h"

#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"

namespace lapdash {

SceneObject::SceneObject(Engine& engine, std::string objectName, std::uint64_t id)
    : name(std::move(objectName)),
      engine_(&engine),
      refs_(&engine.Refs()),
      transform_(*this),
      id_(id) {}

SceneObject::~SceneObject() = default;

void SceneObject::AdoptComponent(Component* component, std::type_index type, std::uint32_t phases) {
  component->object_ = this;
  component->type_ = Registry::Global().FindKind(type);
  component->phases_ = phases;
  component->destroyRequested_ = destroyRequested_;  // added to a dying object: dies with it
  // The object owns the component from here; its back pointer, kind and phases are already set
  // when registration sees it.
  components_.emplace_back(component);
  engine_->RegisterComponent(*component);
}

Component* SceneObject::AddComponent(const TypeInfo& kind) {
  if (!kind.create) {
    LogErrorFormat("Component kind '{0}' cannot be created", kind.name);
    return nullptr;
  }
  Component* component = kind.create();
  AdoptComponent(component, kind.type, kind.phases);
  return component;
}

Component* SceneObject::GetComponent(std::string_view kindName) const {
  for (const auto& c : components_) {
    if (c->type_ && c->type_->name == kindName && !c->destroyRequested_) return c.get();
  }
  return nullptr;
}

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  Transform* parent = transform_.Parent();
  RefreshActive(parent ? parent->GetObject().activeInHierarchy_ : true);
}

void SceneObject::OnParentChanged() {
  Transform* parent = transform_.Parent();
  RefreshActive(parent ? parent->GetObject().activeInHierarchy_ : true);
}

void SceneObject::RefreshActive(bool parentActive) {
  const bool now = activeSelf_ && parentActive;
  // An unchanged result ends the walk: a child already off by its own flag gets no second
  // OnDeactivated when its parent goes off.
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  // Components first, then the children: activation runs top-down like creation does.
  for (std::size_t i = 0; i < components_.size(); ++i) {
    // Access by index stays valid if an engine call adds a component and the vector grows.
    Component& c = *components_[i];
    if (now) {
      engine_->OnActivated(c);
    } else {
      engine_->OnDeactivated(c);
    }
  }
  for (Transform* child : transform_.Children())
    child->GetObject().RefreshActive(now);
}

}  // namespace lapdash
