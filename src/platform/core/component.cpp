/*
 * Gives a component its link to the engine: enable state, routines and delayed calls by operation
 * name. Most calls pass through the owning object to the engine's schedulers with the component as
 * owner, so they need the component to be attached to an object first.
 */
#include "platform/core/component.h"

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/log/log.h"

namespace lapdash {

Transform& Component::GetTransform() const {
  return object_->GetTransform();
}

Engine& Component::GetEngine() const {
  return object_->GetEngine();
}

bool Component::IsActiveAndEnabled() const {
  return enabled_ && object_->ActiveInHierarchy();
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Before Awake, or under an inactive object, just the flag is stored and no lifecycle call is
  // made here.
  if (!object_->ActiveInHierarchy() || !awoken_) return;
  if (enabled && !enableCalled_) {
    // Set before the call so that a nested change works: if OnEnable itself disables the
    // component, the inner call finds the flag true and runs OnDisable.
    enableCalled_ = true;
    OnEnable();
  } else if (!enabled && enableCalled_) {
    enableCalled_ = false;
    OnDisable();
  }
}

RoutineId Component::StartRoutine(Routine routine) {
  // Looks at the object and not at the enabled flag, so a disabled component on an active object
  // can still start one.
  if (!object_->ActiveInHierarchy() || destroyRequested_) {
    LogErrorFormat("Routine not started: object '{0}' is inactive", object_->name);
    return 0;  // the routine's frame is freed with the Routine value
  }
  Engine& engine = GetEngine();
  return engine.Routines().Start(*this, std::move(routine), engine.GetTime());
}

void Component::StopRoutine(RoutineId id) {
  GetEngine().Routines().Stop(*this, id);
}

void Component::StopAllRoutines() {
  GetEngine().Routines().StopAll(*this);
}

namespace {
const OperationInfo* FindOperationOrLog(const Component& c, std::string_view operation) {
  const TypeInfo* type = c.Type();
  // A kind that was never registered has no type, so lookups on it fail with a log line instead of
  // dereferencing null.
  const OperationInfo* op = type ? type->FindOperation(operation) : nullptr;
  if (!op) {
    LogErrorFormat("'{0}' has no operation '{1}' to call", type ? type->name : "unregistered",
                   operation);
  }
  return op;
}
}  // namespace

void Component::Invoke(std::string_view operation, float delaySeconds) {
  // A repeat of 0 makes it run once, as RunDue queues again for intervals above zero.
  InvokeRepeating(operation, delaySeconds, 0.0f);
}

void Component::InvokeRepeating(std::string_view operation, float delaySeconds,
                                float repeatSeconds) {
  const OperationInfo* op = FindOperationOrLog(*this, operation);
  if (!op || destroyRequested_) return;
  // RunDue calls with an empty OperationArg, so an operation that expects a value is refused here.
  if (op->arg != ArgKind::None) {
    LogErrorFormat("Operation '{0}' takes an argument and cannot be a delayed call", operation);
    return;
  }
  Engine& engine = GetEngine();
  // The due time is absolute: at time 12 with a delay of 1.5 it is 13.5.
  engine.Delayed().Schedule(*this, *op, engine.GetTime().time + delaySeconds, repeatSeconds);
}

bool Component::IsInvoking(std::string_view operation) const {
  return GetEngine().Delayed().IsPending(*this, operation);
}

bool Component::IsInvoking() const {
  return GetEngine().Delayed().IsPending(*this);
}

void Component::CancelInvoke(std::string_view operation) {
  GetEngine().Delayed().Cancel(*this, operation);
}

void Component::CancelInvoke() {
  GetEngine().Delayed().CancelAll(*this);
}

bool Component::CallOperation(std::string_view operation, const OperationArg& arg) {
  const OperationInfo* op = FindOperationOrLog(*this, operation);
  if (!op) return false;
  // Runs even while the object is inactive, where a delayed call would be skipped.
  op->call(*this, arg);
  return true;
}

}  // namespace lapdash
