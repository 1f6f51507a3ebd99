// Reading and writing reflected field values as JSON, one codec per field type.
#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/scene_object.h"
#include "platform/json/json_file.h"
#include "platform/math/color.h"
#include "platform/math/vector3.h"
#include "platform/reflect/registry.h"

namespace lapdash {

// Declared without a definition, so reflecting a field whose type has no codec fails to compile. A
// specialisation supplies kKind, Read and Write; Read returns false with error filled when the
// JSON does not fit. The second parameter exists only for specialisations chosen by a condition,
// such as enumerations and component pointers.
template <typename F, typename = void>
struct FieldCodec;

namespace detail {
inline std::string JsonTypeName(const nlohmann::json& value) {
  // Integers also count as numbers in the JSON library, so this test has to come before the
  // general one.
  if (value.is_number_integer()) return "an integer";
  if (value.is_number()) return "a number";
  if (value.is_array()) return "an array";
  if (value.is_object()) return "an object";
  return std::string("a ") + value.type_name();
}
bool ReadFloat(const nlohmann::json& value, float& out, std::string& error);
}  // namespace detail

template <>
struct FieldCodec<bool> {
  static constexpr FieldKind kKind = FieldKind::Bool;
  static bool Read(bool& out, const nlohmann::json& v, ReferenceResolver&, std::string& error) {
    if (!v.is_boolean()) {
      error = "expected true or false, got " + detail::JsonTypeName(v);
      return false;
    }
    out = v.get<bool>();
    return true;
  }
  static nlohmann::json Write(const bool& v) { return v; }
};

template <>
struct FieldCodec<int> {
  static constexpr FieldKind kKind = FieldKind::Int;
  static bool Read(int& out, const nlohmann::json& v, ReferenceResolver&, std::string& error) {
    // The test looks at how the number is stored, not at its value, so 2.0 is refused although it
    // is whole.
    if (!v.is_number_integer()) {
      error = "expected an integer, got " + detail::JsonTypeName(v);
      return false;
    }
    // An unsigned value past the int64 range would wrap when read as one.
    const bool huge = v.is_number_unsigned() && v.get<std::uint64_t>() > INT32_MAX;
    // The zero is a placeholder that keeps an oversized unsigned value from being converted; huge
    // alone then rejects it. 3000000000 is caught that way, while -3000000000 is stored as signed
    // and fails the INT32_MIN test.
    const auto wide = huge ? std::int64_t{0} : v.get<std::int64_t>();
    if (huge || wide < INT32_MIN || wide > INT32_MAX) {
      error = "integer " + JsonExcerpt(v) + " is out of range";
      return false;
    }
    out = static_cast<int>(wide);
    return true;
  }
  static nlohmann::json Write(const int& v) { return v; }
};

template <>
struct FieldCodec<float> {
  static constexpr FieldKind kKind = FieldKind::Float;
  static bool Read(float& out, const nlohmann::json& v, ReferenceResolver&, std::string& error) {
    return detail::ReadFloat(v, out, error);
  }
  static nlohmann::json Write(const float& v) { return v; }
};

template <>
struct FieldCodec<std::string> {
  static constexpr FieldKind kKind = FieldKind::Text;
  static bool Read(std::string& out, const nlohmann::json& v, ReferenceResolver&,
                   std::string& error) {
    if (!v.is_string()) {
      error = "expected a text, got " + detail::JsonTypeName(v);
      return false;
    }
    out = v.get<std::string>();
    return true;
  }
  static nlohmann::json Write(const std::string& v) { return v; }
};

template <>
struct FieldCodec<Vector3> {
  static constexpr FieldKind kKind = FieldKind::Vector3;
  static bool Read(Vector3& out, const nlohmann::json& v, ReferenceResolver&, std::string& error);
  static nlohmann::json Write(const Vector3& v) { return nlohmann::json::array({v.x, v.y, v.z}); }
};

template <>
struct FieldCodec<Color> {
  static constexpr FieldKind kKind = FieldKind::Color;
  static bool Read(Color& out, const nlohmann::json& v, ReferenceResolver&, std::string& error);
  static nlohmann::json Write(const Color& v) {
    return nlohmann::json::array({v.r, v.g, v.b, v.a});
  }
};

// Enumerations are read by name or by value; both must be registered (RegisterEnum).
template <typename E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
  static constexpr FieldKind kKind = FieldKind::Enum;
  static bool Read(E& out, const nlohmann::json& v, ReferenceResolver&, std::string& error) {
    // The lookup happens on each read, by C++ type, so RegisterEnum for E must have run before the
    // first value is read.
    const EnumInfo* info = Registry::Global().FindEnum(typeid(E));
    if (!info) {
      error = "its enumeration is not registered";
      return false;
    }
    if (v.is_string()) {
      // ValueOf returns a pointer so that a name whose value is 0 can be told from an unknown
      // name.
      if (const int* value = info->ValueOf(v.get<std::string>())) {
        out = static_cast<E>(*value);
        return true;
      }
      error = "unknown " + info->name + " value " + JsonExcerpt(v);
      return false;
    }
    if (v.is_number_integer()) {
      const auto value = v.get<std::int64_t>();
      for (const EnumEntry& entry : info->entries) {
        // An unsigned value past the int64 range turns negative when read as int64. Without the
        // second test, 18446744073709551615 would become -1 and match an entry with that value.
        if (entry.value == value && (!v.is_number_unsigned() || value >= 0)) {
          out = static_cast<E>(value);
          return true;
        }
      }
      error = "unknown " + info->name + " value " + JsonExcerpt(v);
      return false;
    }
    error = "expected a " + info->name + " name or value, got " + detail::JsonTypeName(v);
    return false;
  }
  static nlohmann::json Write(const E& v) {
    const EnumInfo* info = Registry::Global().FindEnum(typeid(E));
    std::string_view name = info ? info->NameOf(static_cast<int>(v)) : std::string_view{};
    // A value without a name, or one of an unregistered enumeration, is written as its number
    // instead of failing.
    if (name.empty()) return static_cast<int>(v);
    return std::string(name);
  }
};

namespace detail {
// A reference is null, the file id of an object (or of a component, for component fields), or
// [id, "Child/Grandchild"]: the object at that path below the object with the id, which is how
// a scene reaches inside a prefab instance.
struct RefValue {
  bool isNull = false;
  std::int64_t id = 0;
  std::string path;  // empty: the id's own object or component
};
inline bool ReadRef(const nlohmann::json& v, RefValue& out, std::string& error) {
  out = RefValue{};
  out.isNull = v.is_null();
  // A null leaves id at 0, so callers must test isNull before they use the id.
  if (out.isNull) return true;
  if (v.is_number_integer()) {
    out.id = v.get<std::int64_t>();
    return true;
  }
  // The order of the tests matters: size and element types are checked before the text is taken by
  // reference. An empty path is refused because RefValue uses an empty path to mean the bare id
  // form.
  if (v.is_array() && v.size() == 2 && v[0].is_number_integer() && v[1].is_string() &&
      !v[1].get_ref<const std::string&>().empty()) {
    out.id = v[0].get<std::int64_t>();
    out.path = v[1].get<std::string>();
    return true;
  }
  error = "expected an id, [id, \"path\"] or null, got " + JsonTypeName(v);
  return false;
}
// The object a non-null reference names; null with error when there is none.
inline SceneObject* ObjectOf(const RefValue& ref, ReferenceResolver& refs, std::string& error) {
  SceneObject* object = refs.ObjectById(ref.id);
  if (!object) {
    error = "no object has id " + std::to_string(ref.id);
    return nullptr;
  }
  if (ref.path.empty()) return object;
  // The path is looked up from the transform of the object with the id, so it is relative to that
  // object and not to the scene root.
  Transform* found = object->GetTransform().Find(ref.path);
  if (!found) {
    error = "object '" + ShortText(object->name) + "' (id " + std::to_string(ref.id) +
            ") has nothing at \"" + ShortText(ref.path) + "\"";
    return nullptr;
  }
  return &found->GetObject();
}
// References are written by name, while ReadRef accepts no text, so the output for a non-null
// reference cannot be read back as one.
inline nlohmann::json NameOf(const SceneObject* object) {
  return object ? nlohmann::json(object->name) : nlohmann::json(nullptr);
}
}  // namespace detail

template <>
struct FieldCodec<SceneObject*> {
  static constexpr FieldKind kKind = FieldKind::ObjectRef;
  static bool Read(SceneObject*& out, const nlohmann::json& v, ReferenceResolver& refs,
                   std::string& error) {
    detail::RefValue ref;
    if (!detail::ReadRef(v, ref, error)) return false;
    // Cleared only after the JSON has the right shape. A malformed value thus leaves the field
    // alone, whereas a well-formed reference that names nothing returns false with the field set
    // to null.
    out = nullptr;
    if (ref.isNull) return true;
    out = detail::ObjectOf(ref, refs, error);
    return out != nullptr;
  }
  static nlohmann::json Write(SceneObject* const& v) { return detail::NameOf(v); }
};

template <>
struct FieldCodec<Transform*> {
  static constexpr FieldKind kKind = FieldKind::TransformRef;
  static bool Read(Transform*& out, const nlohmann::json& v, ReferenceResolver& refs,
                   std::string& error) {
    // Resolves through the object codec, so a transform field takes the same JSON forms and
    // reports the same errors as an object field. The local pointer keeps out unchanged when that
    // read fails.
    SceneObject* object = nullptr;
    if (!FieldCodec<SceneObject*>::Read(object, v, refs, error)) return false;
    out = object ? &object->GetTransform() : nullptr;
    return true;
  }
  static nlohmann::json Write(Transform* const& v) {
    return detail::NameOf(v ? &v->GetObject() : nullptr);
  }
};

// A component reference names a component id, or an object (by id or path) whose first
// component of the field's kind is taken.
template <typename C>
struct FieldCodec<C*, std::enable_if_t<std::is_base_of_v<Component, C>>> {
  static constexpr FieldKind kKind = FieldKind::ComponentRef;
  static bool Read(C*& out, const nlohmann::json& v, ReferenceResolver& refs, std::string& error) {
    detail::RefValue ref;
    if (!detail::ReadRef(v, ref, error)) return false;
    out = nullptr;
    if (ref.isNull) return true;
    // A bare id is tried as a component first and as an object second. A path names an object, so
    // that form goes straight to the object lookup below.
    if (ref.path.empty()) {
      if (Component* component = refs.ComponentById(ref.id)) {
        // Once the id names a component, its type decides the result: a component of another kind
        // is an error, and the id is not tried as an object afterwards.
        out = dynamic_cast<C*>(component);
        if (!out) error = "the component with id " + std::to_string(ref.id) + " is of another kind";
        return out != nullptr;
      }
      // Checked here so that the message says neither lookup succeeded; ObjectOf would mention
      // only objects.
      if (!refs.ObjectById(ref.id)) {
        error = "no object or component has id " + std::to_string(ref.id);
        return false;
      }
    }
    SceneObject* object = detail::ObjectOf(ref, refs, error);
    if (!object) return false;
    // Reached with an object found by id or by path. Having no component of type C is an error
    // here, not a null reference; only a JSON null gives null with success.
    out = object->GetComponent<C>();
    if (!out)
      error = "object '" + ShortText(object->name) + "' has no component of the field's kind";
    return out != nullptr;
  }
  static nlohmann::json Write(C* const& v) { return detail::NameOf(v ? &v->GetObject() : nullptr); }
};

// A Ref field reads and writes as the pointer of the same target kind: an id (or null) in scene
// files, the target's name (or null, also once it is freed) in traces.
template <typename T>
struct FieldCodec<Ref<T>> {
  // Taken from the pointer codec, so registered fields report the same kind whether they are
  // declared as T* or Ref<T>.
  static constexpr FieldKind kKind = FieldCodec<T*>::kKind;
  static bool Read(Ref<T>& out, const nlohmann::json& v, ReferenceResolver& refs,
                   std::string& error) {
    // The pointer codec may clear its output before it fails, so it works on a local and the Ref
    // changes only on success.
    T* target = nullptr;
    if (!FieldCodec<T*>::Read(target, v, refs, error)) return false;
    out = target;
    return true;
  }
  static nlohmann::json Write(const Ref<T>& v) { return FieldCodec<T*>::Write(v.Get()); }
};

template <typename X>
struct FieldCodec<std::vector<X>> {
  static constexpr FieldKind kKind = FieldKind::List;
  static bool Read(std::vector<X>& out, const nlohmann::json& v, ReferenceResolver& refs,
                   std::string& error) {
    if (!v.is_array()) {
      error = "expected a list, got " + detail::JsonTypeName(v);
      return false;
    }
    // Items are collected apart from the field and moved in at the end, so one bad item leaves the
    // whole old list in place.
    std::vector<X> items(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      // Read into a local because std::vector<bool> has no real bool elements to bind a reference
      // to. Each item also starts from X{}, not from the old list's item at that index, so
      // components the JSON leaves out do not carry over.
      X item{};
      if (!FieldCodec<X>::Read(item, v[i], refs, error)) {
        // Each level of nesting puts its own index in front, so a bad entry in a list of lists
        // reads "item 2: item 0: expected an integer, got ...".
        error = "item " + std::to_string(i) + ": " + error;
        return false;
      }
      items[i] = item;
    }
    out = std::move(items);
    return true;
  }
  static nlohmann::json Write(const std::vector<X>& v) {
    nlohmann::json items = nlohmann::json::array();
    for (const X& item : v)
      items.push_back(FieldCodec<X>::Write(item));
    return items;
  }
};

template <typename X, std::size_t N>
struct FieldCodec<std::array<X, N>> {
  static constexpr FieldKind kKind = FieldKind::Array;
  static bool Read(std::array<X, N>& out, const nlohmann::json& v, ReferenceResolver& refs,
                   std::string& error) {
    // Unlike a list, the length must equal N exactly; a shorter array is not padded and a longer
    // one is not cut.
    if (!v.is_array() || v.size() != N) {
      error = "expected an array of " + std::to_string(N) + " items";
      return false;
    }
    // Filled completely before it is copied to the field, so a failure at any index leaves the old
    // array intact.
    std::array<X, N> items{};
    for (std::size_t i = 0; i < N; ++i) {
      if (!FieldCodec<X>::Read(items[i], v[i], refs, error)) {
        error = "item " + std::to_string(i) + ": " + error;
        return false;
      }
    }
    out = items;
    return true;
  }
  static nlohmann::json Write(const std::array<X, N>& v) {
    nlohmann::json items = nlohmann::json::array();
    for (const X& item : v)
      items.push_back(FieldCodec<X>::Write(item));
    return items;
  }
};

// The element kind of a list or array field type (the field's own kind otherwise).
template <typename F>
struct ElementKindOf {
  // For a type that is neither a list nor an array, this equals the field's own kind, so
  // KindBuilder can fill elementKind without a special case.
  static constexpr FieldKind kKind = FieldCodec<F>::kKind;
};
template <typename X>
struct ElementKindOf<std::vector<X>> {
  // Only one level is unwrapped: std::vector<std::vector<int>> gives List here, not Int.
  static constexpr FieldKind kKind = FieldCodec<X>::kKind;
};
template <typename X, std::size_t N>
struct ElementKindOf<std::array<X, N>> {
  static constexpr FieldKind kKind = FieldCodec<X>::kKind;
};

}  // namespace lapdash
