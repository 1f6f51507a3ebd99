// A value traced by `lapdash sim --watch PATH`, and the object paths scripted presses name.
//
// PATH is OBJECT.active (the object's own active flag), OBJECT.activeInHierarchy,
// OBJECT.Component.enabled (the component's enabled flag), OBJECT.Animator.state (the name of
// the current state), OBJECT.Transform.VALUE, or OBJECT.Component.field for any registered
// field (a label's text is OBJECT.Text.text, an image's tint OBJECT.Image.color). OBJECT is a
// name, or Parent/Child/... where each later name is a direct child of the one before.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace lapdash {

class Engine;
class SceneObject;
struct FieldInfo;

// The object an object path names now: the first live object (active or not, by creation
// order) with the first name, then for each later name the first direct child so named.
// Null, with a one-line reason in error, when there is none.
const SceneObject* FindObjectByPath(const Engine& engine, const std::string& path,
                                    std::string& error);

// One watched value: an object (by its engine id, so a later object of the same name is not
// mistaken for it) and what of it is read.
class WatchedField {
 public:
  // Resolves path against the objects of engine now; none, with a one-line error, when the
  // object, component kind or field is not found.
  static std::optional<WatchedField> Resolve(const Engine& engine, const std::string& path,
                                             std::string& error);

  // The path as given.
  const std::string& Path() const { return path_; }

  // The value now; null once the object or its component is gone.
  nlohmann::json Read(const Engine& engine) const;

 private:
  enum class Value {
    Field,
    Active,
    ActiveInHierarchy,
    Enabled,
    AnimatorState,
    Position,
    LocalPosition,
    EulerAngles,
    LocalEulerAngles,
    LocalScale
  };

  std::string path_;
  std::uint64_t objectId_ = 0;
  std::string kind_;
  const FieldInfo* field_ = nullptr;
  Value value_ = Value::Field;
};

}  // namespace lapdash
