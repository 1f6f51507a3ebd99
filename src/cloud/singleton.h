// Singleton<T>: the base of the components that have one live instance each, reached from
// anywhere through the class-level accessor Instance. It derives from Singleton<> (the plain
// Singleton), a component kind of its own that holds what every kind shares: whether the
// application is quitting.
//
// The engine has no global "current engine", so Instance takes the engine whose loaded scenes
// it searches (and where it makes the instance when there is none): Instance(GetEngine()).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"

namespace lapdash {

template <typename T = void>
class Singleton;

// The plain Singleton: one Quitting flag for the whole application.
template <>
class Singleton<void> : public Component {
 public:
  // Whether the application is quitting: false at start, true from the first application quit
  // on, for good. Any thread.
  static bool Quitting() { return quitting_.load(); }

  // Sets Quitting (every kind's component calls it; it cannot be overridden away).
  void OnApplicationQuit() final { quitting_.store(true); }

  // Tests only: a new run in the same process starts with Quitting false again.
  static void ResetQuittingForTests() { quitting_.store(false); }

  // The name of the object Instance makes for a kind: "(Singleton)" followed by the kind's name.
  static std::string ObjectNameFor(const char* kindName);

 private:
  static std::atomic<bool> quitting_;
};

// T derives from Singleton<T> and names itself in `static constexpr const char* kKindName`.
template <typename T>
class Singleton : public Singleton<void> {
 public:
  // Editor-set: keep the component's scene object across scene loads.
  bool dontDestroy = true;

  // The single T: the remembered one while it lives; else the first active T found in the
  // loaded scenes (any others found have their components destroyed), or a new one on a new
  // object named "(Singleton)" + kind name. Empty while the application is quitting (nothing
  // is searched or made). The look-up runs under the kind's lock. A search or a creation
  // touches the scene, so the first read of a kind (and any read after its instance went) is
  // made on the main thread; once found, other threads may read it.
  static T* Instance(Engine& engine) {
    if (Quitting()) return nullptr;
    std::lock_guard lock(lockObj());
    if (instance && !instance->IsBeingDestroyed()) return instance;
    const std::vector<T*> found = engine.FindComponents<T>();
    T* taken = nullptr;
    if (found.empty()) {
      SceneObject& object = engine.CreateObject(ObjectNameFor(T::kKindName));
      taken = object.AddComponent<T>();
    } else {
      taken = found.front();
      for (std::size_t i = 1; i < found.size(); ++i)
        engine.Destroy(*found[i]);
    }
    instance = taken;
    return taken;
  }

  // The kind's own lock, made when the kind is first used (recursive: a kind's OnAwake may read
  // Instance while Instance makes it).
  static std::recursive_mutex& lockObj() {
    static std::recursive_mutex lock;
    return lock;
  }

  // Creation: keeps the object across scene loads when dontDestroy, then OnAwake. Creation
  // does not set the remembered instance; only Instance does.
  void Awake() final {
    if (dontDestroy) GetEngine().KeepOnLoad(GetObject());
    OnAwake();
  }

 protected:
  Singleton() = default;
  ~Singleton() override {
    std::lock_guard lock(lockObj());
    if (instance == this) instance = nullptr;
  }
  // Called at the end of creation; for derived kinds to fill.
  virtual void OnAwake() {}

 private:
  static inline T* instance = nullptr;
};

}  // namespace lapdash
