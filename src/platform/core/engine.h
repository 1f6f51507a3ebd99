// The engine: owns the scene's objects, runs the frame loop, finds things, loads scenes.
//
// Sections: construction and settings; the frame; objects and destruction; finding; scenes;
// systems; random numbers and services; preferences; routines and delayed calls (used through
// Component).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/delayed_calls.h"
#include "platform/core/engine_system.h"
#include "platform/core/main_thread_queue.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "platform/core/scene_list.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/math/random.h"
#include "platform/services/services.h"

namespace lapdash {

class PrefsStore;

// How an engine is set up.
struct EngineSettings {
  // Seconds of real time per frame in headless runs; unset reads the system clock.
  std::optional<double> fixedFrameTime;
  // The seed of the engine's random generator (`--seed`; play seeds from the clock).
  std::uint64_t seed = 0;
};

// Builds a scene's objects from a scene file; installed by the scene loader.
using SceneFileLoader = std::function<bool(Engine& engine, const std::string& file)>;

// One running game: objects, clocks, input, routines, delayed calls and the frame loop.
class Engine {
 public:
  explicit Engine(EngineSettings settings = {});
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine();

  // ---- The frame ----

  // Runs one frame, phase by phase in the documented order.
  void Frame();
  // The clocks.
  Time& GetTime() { return time_; }
  // The clocks.
  const Time& GetTime() const { return time_; }
  // This frame's input.
  const Input& GetInput() const { return input_; }
  // Where input comes from (null: no input).
  void SetInputSource(std::unique_ptr<InputSource> source) { inputSource_ = std::move(source); }
  // Hands over the input source (null: none), so that a recording or a replay can wrap it.
  std::unique_ptr<InputSource> TakeInputSource() { return std::move(inputSource_); }
  // The real seconds the last frame's clock read counted (the fixed frame time, or the
  // system clock's elapsed time before the cap): what a recording keeps per frame.
  double LastFrameElapsed() const { return lastElapsed_; }
  // Sets the seconds of real time the next frames take (a replay sets each recorded frame's);
  // unset reads the system clock.
  void SetFixedFrameTime(std::optional<double> seconds) { settings_.fixedFrameTime = seconds; }
  // Calls OnApplicationQuit on every active component and flushes the preferences store.
  void Quit();

  // ---- Objects ----

  // Creates an active object, a root or a child of parent.
  SceneObject& CreateObject(std::string name, Transform* parent = nullptr);
  // Marks an object (and its children) to be destroyed at the end of the frame.
  void Destroy(SceneObject& object);
  // Marks a component to be destroyed at the end of the frame.
  void Destroy(Component& component);
  // Keeps a root object (and its children) through scene loads.
  void KeepOnLoad(SceneObject& object);
  // Every live object, in creation order.
  const std::vector<std::unique_ptr<SceneObject>>& Objects() const { return objects_; }
  // Id to live object or component, which Ref reads through.
  const RefTable& Refs() const { return refs_; }

  // Inside a build batch, components added get Awake and OnEnable only when the batch ends, in
  // the order they were added, so that a scene's fields and references are all set first.
  void BeginBuildBatch();
  // Ends a build batch and runs the creation calls it held back.
  void EndBuildBatch();

  // ---- Finding (active objects only, in creation order) ----

  // The first active object with this name, or null.
  SceneObject* FindObject(std::string_view name) const;
  // Every active object with exactly this tag.
  std::vector<SceneObject*> FindObjectsWithTag(std::string_view tag) const;
  // The first component of kind T on an active object, or null.
  template <typename T>
  T* FindComponent() const {
    for (const auto& object : objects_) {
      if (!object->ActiveInHierarchy() || object->IsBeingDestroyed()) continue;
      if (T* found = object->GetComponent<T>()) return found;
    }
    return nullptr;
  }
  // Every component of kind T on active objects: objects in creation order, then component order.
  template <typename T>
  std::vector<T*> FindComponents() const {
    std::vector<T*> found;
    for (const auto& object : objects_) {
      if (!object->ActiveInHierarchy() || object->IsBeingDestroyed()) continue;
      for (T* c : object->GetComponents<T>())
        found.push_back(c);
    }
    return found;
  }
  // Calls visit(T&) for every component FindComponents<T> would list, in its order, without
  // making the list (for calls in the middle of a race, which must not allocate).
  template <typename T, typename Visit>
  void ForEachComponent(Visit&& visit) const {
    for (const auto& object : objects_) {
      if (!object->ActiveInHierarchy() || object->IsBeingDestroyed()) continue;
      object->template ForEachComponent<T>(visit);
    }
  }

  // ---- Scenes ----

  // Sets the scene list (index order, names, files).
  void SetSceneList(SceneList list) { sceneList_ = std::move(list); }
  // The scene list.
  const SceneList& GetSceneList() const { return sceneList_; }
  // Installs what turns a scene file into objects.
  void SetSceneFileLoader(SceneFileLoader loader) { sceneFileLoader_ = std::move(loader); }
  // Asks for the scene at this index to load at the start of the next frame.
  void LoadScene(int index);
  // Asks for the scene with this name to load at the start of the next frame.
  void LoadScene(std::string_view name);
  // Replaces the scene now (outside a frame: start-up and tests); false when it failed.
  bool LoadSceneNow(int index);
  // The number of scenes in the list.
  int SceneCount() const { return static_cast<int>(sceneList_.scenes.size()); }
  // The index of the active scene, or -1 when none came from the list.
  int ActiveSceneIndex() const { return activeScene_; }

  // ---- Systems ----

  // The system of kind T, created on first use.
  template <typename T>
  T& GetOrAddSystem() {
    if (T* found = GetSystem<T>()) return *found;
    auto system = std::make_unique<T>(*this);
    T* raw = system.get();
    systems_.push_back(std::move(system));
    const auto kind = static_cast<std::size_t>(SystemKindIndex<T>());
    if (systemsByKind_.size() <= kind) systemsByKind_.resize(kind + 1, nullptr);
    systemsByKind_[kind] = raw;
    return *raw;
  }
  // The system of kind T, or null.
  template <typename T>
  T* GetSystem() const {
    const auto kind = static_cast<std::size_t>(SystemKindIndex<T>());
    return kind < systemsByKind_.size() ? static_cast<T*>(systemsByKind_[kind]) : nullptr;
  }

  // ---- Random numbers and services ----

  // This engine's random generator, seeded from the settings: two engines never share draws.
  Random& GetRandom() { return random_; }
  // The outside services (HTTP, the game's backend, sign-in, adverts); the null ones until the
  // application sets others.
  const Services& GetServices() const { return services_; }
  // Sets the services the game reaches (not owned; they must outlive the engine's frames).
  void SetServices(const Services& services) { services_ = services; }
  // The calls other threads hand to the main thread (the HTTP client's completions); the
  // frame runs them in its RunMainThreadCalls phase.
  MainThreadQueue& MainThread() { return *mainThread_; }
  // The same queue, shared: for a worker that may outlive the engine (what it posts after the
  // engine is gone is dropped unrun with the queue).
  const std::shared_ptr<MainThreadQueue>& MainThreadShared() const { return mainThread_; }

  // ---- Preferences ----

  // The preferences store, or null when the application set none.
  PrefsStore* Prefs() const { return prefs_; }
  // Sets the preferences store the game reads and writes (not owned).
  void SetPrefs(PrefsStore* prefs) { prefs_ = prefs; }

  // ---- Used by Component and SceneObject ----

  RoutineRunner& Routines() { return routines_; }
  DelayedCalls& Delayed() { return delayed_; }
  void RegisterComponent(Component& component);
  void RunCreationCalls(Component& component);
  void OnActivated(Component& component);
  void OnDeactivated(Component& component);

 private:
  // The phases of one frame, in order.
  void ReadClock();
  void PollInput();
  void RunMainThreadCalls();
  void ApplySceneLoadRequest();
  void RunPhysicsSteps();
  void RunStartCalls();
  void RunUpdates();
  void RunDelayedCalls();
  void RunRoutines();
  void RunTweens();
  void RunAnimation();
  void RunLateUpdates();
  void Render();
  void DestroyMarked();

  void RunPhase(std::uint32_t phaseBit, void (Component::*call)());
  void MarkForDestruction(SceneObject& object);
  void FreeComponent(Component& component);
  void UnloadScene();

  EngineSettings settings_;
  Time time_;
  Input input_;
  std::unique_ptr<InputSource> inputSource_;
  double lastClock_ = -1.0;
  double lastElapsed_ = 0.0;
  double physicsDebt_ = 0.0;  // game time not yet covered by physics steps

  RefTable refs_;  // before objects_: freed after them
  std::vector<std::unique_ptr<SceneObject>> objects_;
  std::uint64_t nextId_ = 1;  // objects and components share it; never reused
  std::vector<Component*> updates_;
  std::vector<Component*> lateUpdates_;
  std::vector<Component*> fixedUpdates_;
  std::vector<Component*> pendingStart_;
  std::vector<Component*> startScratch_;
  std::vector<Component*> batchedCreation_;
  int buildBatchDepth_ = 0;
  bool destroyPending_ = false;

  RoutineRunner routines_;
  DelayedCalls delayed_;
  std::vector<std::unique_ptr<EngineSystem>> systems_;  // in the order they were made
  std::vector<EngineSystem*> systemsByKind_;            // by SystemKindIndex, null when none

  SceneList sceneList_;
  SceneFileLoader sceneFileLoader_;
  int activeScene_ = -1;
  std::optional<int> requestedScene_;
  PrefsStore* prefs_ = nullptr;
  Random random_;
  Services services_ = Services::Null();
  std::shared_ptr<MainThreadQueue> mainThread_ = std::make_shared<MainThreadQueue>();
  bool quitDone_ = false;
};

}  // namespace lapdash
