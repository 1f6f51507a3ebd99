// A call set in a scene file: an operation by name on a component of a target object, with an
// optional argument. Buttons call one when pressed, input fields when their text changes.
#pragma once

#include <string>
#include <string_view>

#include "platform/reflect/kind_builder.h"

namespace lapdash {

class SceneObject;

// The scene-file form of a call. Which argument is passed follows the operation's registered
// argument kind (none, int, float, text or object).
struct UiBinding {
  SceneObject* target = nullptr;  // whose component is called; null: no call
  std::string component;          // kind name; empty: the first component with the operation
  std::string operation;          // operation name; empty: no call
  int intArgument = 0;            // passed to an operation taking an int
  float floatArgument = 0.0f;     // passed to an operation taking a float
  std::string textArgument;       // passed to an operation taking a text
  SceneObject* objectArgument = nullptr;  // passed to an operation taking an object

  // Whether a call is set.
  bool IsSet() const { return target != nullptr && !operation.empty(); }
  // Calls the operation from owner (named in error lines); a text override, when given, is
  // passed instead of textArgument. False (and one error line) when the call cannot be made.
  bool Call(Component& owner, const std::string* textOverride = nullptr) const;
};

namespace detail {
void PutUiField(TypeInfo& info, FieldInfo field);
template <typename T, typename V>
FieldInfo UiBindingField(std::string name, UiBinding T::*binding, V UiBinding::*member) {
  FieldInfo field;
  field.name = std::move(name);
  field.kind = FieldCodec<V>::kKind;
  field.read = [binding, member](Component& c, const nlohmann::json& json, ReferenceResolver& refs,
                                 std::string& error) {
    return FieldCodec<V>::Read(static_cast<T&>(c).*binding.*member, json, refs, error);
  };
  field.write = [binding, member](const Component& c) {
    return FieldCodec<V>::Write(static_cast<const T&>(c).*binding.*member);
  };
  return field;
}
}  // namespace detail

// Adds a binding's fields to kind T as prefix + Target, Component, Operation, Int, Float, Text
// and Object ("onPressTarget", "onPressOperation", ...).
template <typename T>
void AddUiBindingFields(std::string_view prefix, UiBinding T::*binding) {
  TypeInfo& info = *const_cast<TypeInfo*>(Registry::Global().FindKind(typeid(T)));
  const std::string p(prefix);
  detail::PutUiField(info, detail::UiBindingField(p + "Target", binding, &UiBinding::target));
  detail::PutUiField(info, detail::UiBindingField(p + "Component", binding, &UiBinding::component));
  detail::PutUiField(info, detail::UiBindingField(p + "Operation", binding, &UiBinding::operation));
  detail::PutUiField(info, detail::UiBindingField(p + "Int", binding, &UiBinding::intArgument));
  detail::PutUiField(info, detail::UiBindingField(p + "Float", binding, &UiBinding::floatArgument));
  detail::PutUiField(info, detail::UiBindingField(p + "Text", binding, &UiBinding::textArgument));
  detail::PutUiField(info,
                     detail::UiBindingField(p + "Object", binding, &UiBinding::objectArgument));
}

}  // namespace lapdash
