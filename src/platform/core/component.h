// The base of every component: lifecycle calls, enable state, routines and delayed calls.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/routine.h"
#include "platform/reflect/type_info.h"

namespace lapdash {

class Collider;
class Engine;
class SceneObject;
class Transform;
struct MoverContact;

// A behaviour attached to a scene object. Kinds override the lifecycle calls they need; the
// frame loop calls only the per-frame and per-step ones a kind overrides (see PhasesOf).
class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  // On creation, once, when the object is first active.
  virtual void Awake() {}
  // Each time the component becomes active and enabled.
  virtual void OnEnable() {}
  // Before the component's first per-frame call.
  virtual void Start() {}
  // Every frame while active and enabled.
  virtual void Update() {}
  // Every frame after every component's Update.
  virtual void LateUpdate() {}
  // Every physics step (0.02 s of game time).
  virtual void FixedUpdate() {}
  // Each time the component stops being active and enabled.
  virtual void OnDisable() {}
  // Once, just before the component is freed (when Awake ran).
  virtual void OnDestroy() {}
  // When the application quits.
  virtual void OnApplicationQuit() {}
  // A collider of this object started to overlap a trigger volume, or a collider entered this
  // object's trigger volume.
  virtual void OnTriggerEnter(Collider& other) { (void)other; }
  // The overlap that OnTriggerEnter announced ended.
  virtual void OnTriggerExit(Collider& other) { (void)other; }
  // This object's character mover touched a collider during a move.
  virtual void OnMoverContact(const MoverContact& contact) { (void)contact; }

  // The object the component is attached to.
  SceneObject& GetObject() const { return *object_; }
  // The object's transform.
  Transform& GetTransform() const;
  // The engine that runs the component.
  Engine& GetEngine() const;
  // The registered kind, or null for a kind that was never registered.
  const TypeInfo* Type() const { return type_; }
  // A number unique within the engine, in creation order, never reused (0 until added).
  std::uint64_t Id() const { return id_; }

  // Whether the component is enabled (its own flag).
  bool IsEnabled() const { return enabled_; }
  // Enables or disables; crossing the active-and-enabled line calls OnEnable or OnDisable.
  void SetEnabled(bool enabled);
  // Enabled and its object active in the hierarchy.
  bool IsActiveAndEnabled() const;
  // True once Destroy was called on the component or its object.
  bool IsBeingDestroyed() const { return destroyRequested_; }

  // Starts a routine owned by this component; it runs at once up to its first wait.
  RoutineId StartRoutine(Routine routine);
  // Ends one routine of this component (no effect when it already ended).
  void StopRoutine(RoutineId id);
  // Ends every routine of this component.
  void StopAllRoutines();

  // Calls a registered operation of this component by name after seconds of game time.
  void Invoke(std::string_view operation, float delaySeconds);
  // As Invoke, then again every repeatSeconds of game time until cancelled.
  void InvokeRepeating(std::string_view operation, float delaySeconds, float repeatSeconds);
  // Whether a delayed call of this operation is pending.
  bool IsInvoking(std::string_view operation) const;
  // Whether any delayed call of this component is pending.
  bool IsInvoking() const;
  // Cancels the pending delayed calls of this operation.
  void CancelInvoke(std::string_view operation);
  // Cancels every pending delayed call of this component.
  void CancelInvoke();

  // Calls a registered operation now; false (and an error log line) when there is none.
  bool CallOperation(std::string_view operation, const OperationArg& arg = {});

 private:
  friend class Engine;
  friend class SceneObject;

  SceneObject* object_ = nullptr;
  const TypeInfo* type_ = nullptr;
  std::uint64_t id_ = 0;
  std::uint32_t phases_ = 0;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enableCalled_ = false;  // OnEnable ran and OnDisable has not yet
  bool destroyRequested_ = false;
  bool freed_ = false;  // its last calls ran; freed at the end of the frame
};

// The per-frame calls a kind overrides, found from the types of its member functions.
template <typename T>
constexpr std::uint32_t PhasesOf() {
  std::uint32_t phases = 0;
  if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>)
    phases |= kPhaseUpdate;
  if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) {
    phases |= kPhaseLateUpdate;
  }
  if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) {
    phases |= kPhaseFixedUpdate;
  }
  return phases;
}

}  // namespace lapdash
