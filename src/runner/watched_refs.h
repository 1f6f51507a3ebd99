// Forgets, in the runner components that keep pointers to other objects (the animation states'
// controller, a zip line's rider and end point, the camera's runner), the objects about to be
// freed, so that nothing is left pointing at freed memory when a level removes objects.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/engine_system.h"
#include "platform/core/scene_object.h"

namespace lapdash {

// The engine's list of the components of kind C; each is told, through C::ForgetObject, of every
// object about to be freed, and through C::ForgetComponent (where C has one) of every component
// destroyed on its own.
template <typename C>
class WatchedRefs : public EngineSystem {
 public:
  // A list for engine (made by Engine::GetOrAddSystem).
  explicit WatchedRefs(Engine& engine) { (void)engine; }
  // The list of an engine, created on first use.
  static WatchedRefs& Of(Engine& engine) { return engine.GetOrAddSystem<WatchedRefs<C>>(); }

  // Watches a component (from its Awake).
  void Add(C& component) { watched_.push_back(&component); }
  // Stops watching a component (from its OnDestroy).
  void Remove(const C& component) {
    watched_.erase(std::remove(watched_.begin(), watched_.end(), &component), watched_.end());
  }
  // Tells every watched component that object is about to be freed.
  void OnObjectDestroyed(SceneObject& object) override {
    for (C* component : watched_)
      component->ForgetObject(object);
  }
  // Tells every watched component that a lone component is about to be freed.
  void OnComponentDestroyed(Component& gone) override {
    if constexpr (requires(C & c) { c.ForgetComponent(gone); }) {
      for (C* component : watched_)
        component->ForgetComponent(gone);
    }
  }

 private:
  std::vector<C*> watched_;
};

// Clears ref when it points at gone (compared by address only).
template <typename T>
void ForgetIf(T*& ref, const Component& gone) {
  if (ref && static_cast<const Component*>(ref) == &gone) ref = nullptr;
}

// Stops watching component in its engine's list, if the list exists (safe while the engine is
// being torn down).
template <typename C>
void StopWatching(Engine& engine, const C& component) {
  if (auto* refs = engine.GetSystem<WatchedRefs<C>>()) refs->Remove(component);
}

}  // namespace lapdash
