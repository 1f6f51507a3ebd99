// A field traced by `lapdash sim --watch OBJECT.Component.field`.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace lapdash {

class Engine;
struct FieldInfo;

// One watched field: an object (by its engine id, so a later object of the same name is not
// mistaken for it) and a registered field of its first component of a kind, or a value of its
// transform ("Runner.Transform.position").
class WatchedField {
 public:
  // Resolves path against the objects of engine now (inactive ones included, first by creation
  // order); none, with a one-line error, when the object, component kind or field is not found.
  static std::optional<WatchedField> Resolve(const Engine& engine, const std::string& path,
                                             std::string& error);

  // The path as given.
  const std::string& Path() const { return path_; }

  // The value now; null once the object or its component is gone.
  nlohmann::json Read(const Engine& engine) const;

 private:
  enum class TransformValue {
    None,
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
  TransformValue transformValue_ = TransformValue::None;
};

}  // namespace lapdash
