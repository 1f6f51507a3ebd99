// What the engine knows of a component kind by name: its fields and its callable operations.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

namespace lapdash {

class Component;
class SceneObject;

// The kind of value a reflected field holds; arrays and lists name their element kind too.
enum class FieldKind : std::uint8_t {
  Bool,
  Int,
  Float,
  Text,
  Vector3,
  Color,
  Enum,
  ObjectRef,
  TransformRef,
  ComponentRef,
  Array,
  List,
  Record,  // a plain record: a JSON object of named values (or null, for an optional one)
};

// Turns the ids of a scene file into live objects while fields are read.
class ReferenceResolver {
 public:
  virtual ~ReferenceResolver() = default;
  // The object with this file id, or null.
  virtual SceneObject* ObjectById(std::int64_t id) = 0;
  // The component with this file id, or null.
  virtual Component* ComponentById(std::int64_t id) = 0;
};

// Reads a JSON value into a field; returns false and fills error (without the field name) on
// a value of the wrong type, an unknown enumeration name or a dangling reference.
using FieldReader =
    std::function<bool(Component&, const nlohmann::json&, ReferenceResolver&, std::string& error)>;

// Writes a field's current value as JSON (references as object names, or null).
using FieldWriter = std::function<nlohmann::json(const Component&)>;

// One reflected field of a component kind.
struct FieldInfo {
  std::string name;
  FieldKind kind = FieldKind::Int;
  FieldKind elementKind = FieldKind::Int;  // for Array and List
  std::string typeName;                    // enumeration or component kind, when there is one
  FieldReader read;
  FieldWriter write;
};

// The argument of an operation called by name.
using OperationArg = std::variant<std::monostate, int, float, std::string, SceneObject*>;

// What argument an operation takes.
enum class ArgKind : std::uint8_t { None, Int, Float, Text, Object };

// One operation of a component kind that may be called by name.
struct OperationInfo {
  std::string name;
  ArgKind arg = ArgKind::None;
  std::function<void(Component&, const OperationArg&)> call;
};

// Bit flags of the per-frame and per-step calls a kind overrides, so the frame loop visits only
// the components that have something to do in a phase.
enum PhaseBits : std::uint32_t {
  kPhaseUpdate = 1u << 0,
  kPhaseLateUpdate = 1u << 1,
  kPhaseFixedUpdate = 1u << 2,
};

// A registered component kind.
struct TypeInfo {
  std::string name;
  std::type_index type = typeid(void);
  std::function<Component*()> create;  // a new default instance, owned by the caller
  std::uint32_t phases = 0;
  std::vector<FieldInfo> fields;
  std::vector<OperationInfo> operations;

  // The field with this name, or null.
  const FieldInfo* FindField(std::string_view fieldName) const;
  // The operation with this name, or null.
  const OperationInfo* FindOperation(std::string_view operationName) const;
};

// One name of an enumeration with its value.
struct EnumEntry {
  std::string name;
  int value = 0;
};

// A registered enumeration: names and values, read from scene files by either.
struct EnumInfo {
  std::string name;
  std::vector<EnumEntry> entries;

  // The value for a name, or null.
  const int* ValueOf(std::string_view entryName) const;
  // The name for a value, or empty when the value has none.
  std::string_view NameOf(int value) const;
};

}  // namespace lapdash
