/*
 * Turns a watch path into a WatchedField once and then reads its value as often as asked. Resolve
 * splits the path from its right end, finds the object through FindObjectByPath and settles which
 * case Read will take. It keeps the object's id and the component's kind name instead of pointers
 * to them, so Read looks both up again on every call and gives null when either is gone. Only the
 * field description is held by pointer, so the registry's entry has to stay in place as long as
 * the watch is used.
 */
#include "app/watch_path.h"

#include <fmt/format.h>

#include "platform/anim/animator.h"
#include "platform/core/engine.h"
#include "platform/reflect/registry.h"

namespace lapdash {

namespace {

nlohmann::json VectorJson(const Vector3& v) {
  return nlohmann::json::array({v.x, v.y, v.z});
}

// Scans the engine's objects in order, so the cost grows with their number. An object already
// being destroyed counts as gone, although it is still in the list.
const SceneObject* FindById(const Engine& engine, std::uint64_t id) {
  for (const auto& object : engine.Objects()) {
    if (object->Id() == id) return object->IsBeingDestroyed() ? nullptr : object.get();
  }
  return nullptr;
}

}  // namespace

const SceneObject* FindObjectByPath(const Engine& engine, const std::string& path,
                                    std::string& error) {
  std::size_t start = 0;
  std::size_t slash = path.find('/');
  // Without a slash the length is npos, and substr then takes the whole path as the name.
  std::string name = path.substr(0, slash);
  const SceneObject* object = nullptr;
  for (const auto& candidate : engine.Objects()) {
    if (candidate->name == name && !candidate->IsBeingDestroyed()) {
      object = candidate.get();
      break;
    }
  }
  // An empty first name is refused even if some object has an empty name, so "" and "/Child" both
  // fail here.
  if (!object || name.empty()) {
    error = "no object is named '" + name + "'";
    return nullptr;
  }
  // Goes down one level per slash and never backs up: if the first object named A has no child B,
  // "A/B" fails even when a later A has one.
  while (slash != std::string::npos) {
    start = slash + 1;
    slash = path.find('/', start);
    name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const SceneObject* child = nullptr;
    for (const Transform* t : object->GetTransform().Children()) {
      if (t->GetObject().name == name && !t->GetObject().IsBeingDestroyed()) {
        child = &t->GetObject();
        break;
      }
    }
    if (!child) {
      // The part quoted as the parent ends before the last slash: for "A/B/C" failing at C, start
      // is 4 and the first 3 characters give "A/B".
      error = fmt::format("'{}' has no child named '{}'", path.substr(0, start - 1), name);
      return nullptr;
    }
    object = child;
  }
  return object;
}

std::optional<WatchedField> WatchedField::Resolve(const Engine& engine, const std::string& path,
                                                  std::string& error) {
  const std::string where = "--watch " + path + ": ";
  WatchedField watch;
  watch.path_ = path;
  // Kind and field names hold no dots; object names may, so split at the last one or two.
  const std::size_t lastDot = path.rfind('.');
  // Refuses a path with no dot, with its only dot in front, or with nothing after the last dot.
  // Past this check lastDot is at least 1, so lastDot - 1 below cannot wrap.
  if (lastDot == std::string::npos || lastDot == 0 || lastDot + 1 == path.size()) {
    error = where + "expected OBJECT.Component.field or OBJECT.active";
    return std::nullopt;
  }
  const std::string last = path.substr(lastDot + 1);
  const std::size_t kindDot = path.rfind('.', lastDot - 1);
  // The kind form needs text before, between and after the last two dots. In "Car.Body.speed" the
  // dots are at 3 and 8, which gives the object "Car", the kind "Body" and the field "speed".
  const bool kindForm = kindDot != std::string::npos && kindDot != 0 && kindDot + 1 < lastDot;
  const std::string kindName = kindForm ? path.substr(kindDot + 1, lastDot - kindDot - 1) : "";
  const bool knownKind =
      kindForm && (kindName == "Transform" || Registry::Global().FindKind(kindName));

  // The object's own flags: OBJECT.active, unless OBJECT.Kind.active names a real field.
  if ((last == "active" || last == "activeInHierarchy") && !knownKind) {
    // All text before the last dot is the object here, so "Lv.1.active" watches an object named
    // "Lv.1" as long as no kind called "1" is registered.
    const SceneObject* object = FindObjectByPath(engine, path.substr(0, lastDot), error);
    if (!object) {
      // FindObjectByPath has put its reason in error; the prefix tells the user which watch it
      // belongs to.
      error = where + error;
      return std::nullopt;
    }
    watch.objectId_ = object->Id();
    watch.value_ = last == "active" ? Value::Active : Value::ActiveInHierarchy;
    return watch;
  }
  if (!kindForm) {
    error = where + "expected OBJECT.Component.field or OBJECT.active";
    return std::nullopt;
  }
  const std::string objectPath = path.substr(0, kindDot);
  watch.kind_ = kindName;
  const SceneObject* object = FindObjectByPath(engine, objectPath, error);
  if (!object) {
    error = where + error;
    return std::nullopt;
  }
  watch.objectId_ = object->Id();
  // Transform is matched by name ahead of the registry lookup, and only the five values in this
  // table can be watched on it.
  if (watch.kind_ == "Transform") {
    static const std::pair<const char*, Value> kValues[] = {
        {"position", Value::Position},
        {"localPosition", Value::LocalPosition},
        {"eulerAngles", Value::EulerAngles},
        {"localEulerAngles", Value::LocalEulerAngles},
        {"localScale", Value::LocalScale}};
    for (const auto& [name, value] : kValues) {
      if (last == name) {
        watch.value_ = value;
        return watch;
      }
    }
    error = where + "Transform has no value '" + last +
            "' (position, localPosition, eulerAngles, localEulerAngles, localScale)";
    return std::nullopt;
  }
  const TypeInfo* kind = Registry::Global().FindKind(watch.kind_);
  if (!kind) {
    error = where + "unknown component kind \"" + watch.kind_ + "\"";
    return std::nullopt;
  }
  if (!object->GetComponent(watch.kind_)) {
    error = where + "object '" + objectPath + "' has no " + watch.kind_ + " component";
    return std::nullopt;
  }
  // A registered field wins over the built-in names: a kind with its own "enabled" or "state"
  // field is read through that field. value_ keeps its default, Field, in that case.
  watch.field_ = kind->FindField(last);
  if (watch.field_) return watch;
  if (last == "enabled") {
    watch.value_ = Value::Enabled;
    return watch;
  }
  if (last == "state" && watch.kind_ == "Animator") {
    watch.value_ = Value::AnimatorState;
    return watch;
  }
  error = where + watch.kind_ + " has no field '" + last + "'";
  return std::nullopt;
}

nlohmann::json WatchedField::Read(const Engine& engine) const {
  const SceneObject* object = FindById(engine, objectId_);
  if (!object) return nullptr;
  const Transform& t = object->GetTransform();
  switch (value_) {
    case Value::Active:
      return object->ActiveSelf();
    case Value::ActiveInHierarchy:
      return object->ActiveInHierarchy();
    case Value::Position:
      return VectorJson(t.Position());
    case Value::LocalPosition:
      return VectorJson(t.LocalPosition());
    case Value::EulerAngles:
      return VectorJson(t.EulerAngles());
    case Value::LocalEulerAngles:
      return VectorJson(t.LocalEulerAngles());
    case Value::LocalScale:
      return VectorJson(t.LocalScale());
    // These three need the component, not just the object, and are handled after the switch.
    case Value::Field:
    case Value::Enabled:
    case Value::AnimatorState:
      break;
  }
  const Component* component = object->GetComponent(kind_);
  // The component was there when the path was resolved but may have been removed since, so it is
  // checked on each read.
  if (!component || component->IsBeingDestroyed()) return nullptr;
  if (value_ == Value::Enabled) return component->IsEnabled();
  if (value_ == Value::AnimatorState) {
    const auto* animator = dynamic_cast<const Animator*>(component);
    if (!animator) return nullptr;
    return animator->CurrentStateName();
  }
  // field_ is set here: Resolve returns a watch with value_ still at Field only after FindField
  // has succeeded.
  return field_->write(*component);
}

}  // namespace lapdash
