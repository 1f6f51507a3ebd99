#include "app/watch_path.h"

#include "platform/core/engine.h"
#include "platform/reflect/registry.h"

namespace lapdash {

namespace {

// The first live object with this name, active or not.
const SceneObject* FindAnyObject(const Engine& engine, std::string_view name) {
  for (const auto& object : engine.Objects()) {
    if (object->name == name && !object->IsBeingDestroyed()) return object.get();
  }
  return nullptr;
}

nlohmann::json VectorJson(const Vector3& v) {
  return nlohmann::json::array({v.x, v.y, v.z});
}

}  // namespace

std::optional<WatchedField> WatchedField::Resolve(const Engine& engine, const std::string& path,
                                                  std::string& error) {
  // Kind and field names hold no dots; object names may, so split at the last two.
  const std::size_t lastDot = path.rfind('.');
  const std::size_t kindDot = lastDot == std::string::npos || lastDot == 0
                                  ? std::string::npos
                                  : path.rfind('.', lastDot - 1);
  const std::string where = "--watch " + path + ": ";
  if (kindDot == std::string::npos || kindDot == 0 || lastDot == kindDot + 1 ||
      lastDot + 1 == path.size()) {
    error = where + "expected OBJECT.Component.field";
    return std::nullopt;
  }
  WatchedField watch;
  watch.path_ = path;
  const std::string objectName = path.substr(0, kindDot);
  watch.kind_ = path.substr(kindDot + 1, lastDot - kindDot - 1);
  const std::string fieldName = path.substr(lastDot + 1);

  const SceneObject* object = FindAnyObject(engine, objectName);
  if (!object) {
    error = where + "no object is named '" + objectName + "'";
    return std::nullopt;
  }
  watch.objectId_ = object->Id();
  if (watch.kind_ == "Transform") {
    static const std::pair<const char*, TransformValue> kValues[] = {
        {"position", TransformValue::Position},
        {"localPosition", TransformValue::LocalPosition},
        {"eulerAngles", TransformValue::EulerAngles},
        {"localEulerAngles", TransformValue::LocalEulerAngles},
        {"localScale", TransformValue::LocalScale}};
    for (const auto& [name, value] : kValues) {
      if (fieldName == name) watch.transformValue_ = value;
    }
    if (watch.transformValue_ == TransformValue::None) {
      error = where + "Transform has no value '" + fieldName +
              "' (position, localPosition, eulerAngles, localEulerAngles, localScale)";
      return std::nullopt;
    }
    return watch;
  }
  const TypeInfo* kind = Registry::Global().FindKind(watch.kind_);
  if (!kind) {
    error = where + "unknown component kind \"" + watch.kind_ + "\"";
    return std::nullopt;
  }
  if (!object->GetComponent(watch.kind_)) {
    error = where + "object '" + objectName + "' has no " + watch.kind_ + " component";
    return std::nullopt;
  }
  watch.field_ = kind->FindField(fieldName);
  if (!watch.field_) {
    error = where + watch.kind_ + " has no field '" + fieldName + "'";
    return std::nullopt;
  }
  return watch;
}

nlohmann::json WatchedField::Read(const Engine& engine) const {
  const SceneObject* object = nullptr;
  for (const auto& candidate : engine.Objects()) {
    if (candidate->Id() == objectId_) {
      object = candidate.get();
      break;
    }
  }
  if (!object || object->IsBeingDestroyed()) return nullptr;
  const Transform& t = object->GetTransform();
  switch (transformValue_) {
    case TransformValue::Position:
      return VectorJson(t.Position());
    case TransformValue::LocalPosition:
      return VectorJson(t.LocalPosition());
    case TransformValue::EulerAngles:
      return VectorJson(t.EulerAngles());
    case TransformValue::LocalEulerAngles:
      return VectorJson(t.LocalEulerAngles());
    case TransformValue::LocalScale:
      return VectorJson(t.LocalScale());
    case TransformValue::None:
      break;
  }
  const Component* component = object->GetComponent(kind_);
  if (!component) return nullptr;
  return field_->write(*component);
}

}  // namespace lapdash
