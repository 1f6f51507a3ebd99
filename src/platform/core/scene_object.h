// A scene object: name, tag, layer, active flag, transform and components.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object_layer.h"
#include "platform/core/ref.h"
#include "platform/core/transform.h"

namespace lapdash {

class Engine;

// One object of the scene tree. Created and destroyed through the Engine.
class SceneObject {
 public:
  SceneObject(Engine& engine, std::string name, std::uint64_t id);
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;
  ~SceneObject();

  std::string name;  // the object's name, found by Engine::FindObject and Transform::Find
  std::string tag = "Untagged";  // one text; tested exactly or as a substring by game code
  ObjectLayer layer;             // physics layer, 0-31

  // The engine that owns the object.
  Engine& GetEngine() const { return *engine_; }
  // The object's transform.
  Transform& GetTransform() { return transform_; }
  // The object's transform.
  const Transform& GetTransform() const { return transform_; }
  // A number unique within the engine, in creation order, never reused.
  std::uint64_t Id() const { return id_; }
  // The engine's table of live ids (what a Ref to this object reads through).
  const RefTable& Refs() const { return *refs_; }

  // Whether the tag equals this text exactly.
  bool CompareTag(std::string_view text) const { return tag == text; }
  // The object's own active flag.
  bool ActiveSelf() const { return activeSelf_; }
  // Active and every ancestor active: only then do its components get calls.
  bool ActiveInHierarchy() const { return activeInHierarchy_; }
  // Activates or deactivates; deactivation calls OnDisable and ends the routines below it.
  void SetActive(bool active);
  // True once Engine::Destroy was called on it or an ancestor.
  bool IsBeingDestroyed() const { return destroyRequested_; }

  // Adds a component of kind T; on an active object Awake and OnEnable run at once.
  template <typename T>
  T* AddComponent() {
    auto* component = new T();
    AdoptComponent(component, typeid(T), PhasesOf<T>());
    return component;
  }
  // Adds a component of a registered kind; null (and an error log line) on failure.
  Component* AddComponent(const TypeInfo& kind);

  // The first component of kind T (or derived from it), or null.
  template <typename T>
  T* GetComponent() const {
    for (const auto& c : components_) {
      if (auto* match = dynamic_cast<T*>(c.get()); match && !c->destroyRequested_) return match;
    }
    return nullptr;
  }
  // Every component of kind T (or derived from it), in the order they were added.
  template <typename T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> found;
    for (const auto& c : components_) {
      if (auto* match = dynamic_cast<T*>(c.get()); match && !c->destroyRequested_) {
        found.push_back(match);
      }
    }
    return found;
  }
  // Calls visit(T&) for every component GetComponents<T> would list, without making the list.
  template <typename T, typename Visit>
  void ForEachComponent(Visit&& visit) const {
    for (const auto& c : components_) {
      if (auto* match = dynamic_cast<T*>(c.get()); match && !c->destroyRequested_) visit(*match);
    }
  }
  // The first component whose registered kind has this name, or null.
  Component* GetComponent(std::string_view kindName) const;
  // The first component of kind T on this object or below it (depth first), or null.
  template <typename T>
  T* GetComponentInChildren() const {
    if (T* own = GetComponent<T>()) return own;
    for (Transform* child : transform_.Children()) {
      if (T* found = child->GetObject().template GetComponentInChildren<T>()) return found;
    }
    return nullptr;
  }
  // Every component, in the order they were added (including ones marked for destruction).
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

 private:
  friend class Engine;
  friend class Transform;

  void AdoptComponent(Component* component, std::type_index type, std::uint32_t phases);
  void OnParentChanged();
  void RefreshActive(bool parentActive);

  Engine* engine_;
  const RefTable* refs_;
  Transform transform_;
  std::uint64_t id_;
  std::vector<std::unique_ptr<Component>> components_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool keepOnLoad_ = false;
  bool destroyRequested_ = false;
};

}  // namespace lapdash
