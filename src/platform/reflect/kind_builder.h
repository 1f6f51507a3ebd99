// Registering a component kind: `RegisterKind<SetWay>("SetWay").Field("wayDirection", ...)`.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/reflect/field_codec.h"
#include "platform/reflect/registry.h"

namespace lapdash {

// Adds the fields and operations of kind T to its registry entry.
template <typename T>
class KindBuilder {
 public:
  explicit KindBuilder(TypeInfo& info) : info_(&info) {}

  // A public field, read from scene files and written to traces.
  template <typename F>
  KindBuilder& Field(std::string_view name, F T::*member) {
    FieldInfo field;
    field.name = std::string(name);
    field.kind = FieldCodec<F>::kKind;
    field.elementKind = ElementKindOf<F>::kKind;
    field.read = [member](Component& c, const nlohmann::json& v, ReferenceResolver& refs,
                          std::string& error) {
      return FieldCodec<F>::Read(static_cast<T&>(c).*member, v, refs, error);
    };
    field.write = [member](const Component& c) {
      return FieldCodec<F>::Write(static_cast<const T&>(c).*member);
    };
    Replace(info_->fields, std::move(field));
    return *this;
  }

  // An operation without argument, callable by name (delayed calls, buttons, clip events).
  KindBuilder& Operation(std::string_view name, void (T::*fn)()) {
    return Add(name, ArgKind::None,
               [fn](Component& c, const OperationArg&) { (static_cast<T&>(c).*fn)(); });
  }
  // An operation with an int argument.
  KindBuilder& Operation(std::string_view name, void (T::*fn)(int)) {
    return Add(name, ArgKind::Int, [fn](Component& c, const OperationArg& arg) {
      (static_cast<T&>(c).*fn)(std::holds_alternative<int>(arg) ? std::get<int>(arg) : 0);
    });
  }
  // An operation with a float argument.
  KindBuilder& Operation(std::string_view name, void (T::*fn)(float)) {
    return Add(name, ArgKind::Float, [fn](Component& c, const OperationArg& arg) {
      (static_cast<T&>(c).*fn)(std::holds_alternative<float>(arg) ? std::get<float>(arg) : 0.0f);
    });
  }
  // An operation with a text argument.
  KindBuilder& Operation(std::string_view name, void (T::*fn)(const std::string&)) {
    return Add(name, ArgKind::Text, [fn](Component& c, const OperationArg& arg) {
      static const std::string kEmpty;
      (static_cast<T&>(c).*fn)(std::holds_alternative<std::string>(arg) ? std::get<std::string>(arg)
                                                                        : kEmpty);
    });
  }
  // An operation with an object argument.
  KindBuilder& Operation(std::string_view name, void (T::*fn)(SceneObject*)) {
    return Add(name, ArgKind::Object, [fn](Component& c, const OperationArg& arg) {
      (static_cast<T&>(c).*
       fn)(std::holds_alternative<SceneObject*>(arg) ? std::get<SceneObject*>(arg) : nullptr);
    });
  }

  // Takes over the fields and operations of an already registered base kind.
  template <typename Base>
  KindBuilder& Inherits() {
    static_assert(std::is_base_of_v<Base, T>);
    if (const TypeInfo* base = Registry::Global().FindKind(typeid(Base))) {
      for (const FieldInfo& f : base->fields)
        Replace(info_->fields, FieldInfo(f));
      for (const OperationInfo& op : base->operations)
        Replace(info_->operations, OperationInfo(op));
    }
    return *this;
  }

 private:
  template <typename Fn>
  KindBuilder& Add(std::string_view name, ArgKind arg, Fn&& call) {
    Replace(info_->operations, OperationInfo{std::string(name), arg, std::forward<Fn>(call)});
    return *this;
  }
  template <typename Item>
  static void Replace(std::vector<Item>& items, Item&& item) {
    for (Item& existing : items) {
      if (existing.name == item.name) {
        existing = std::move(item);
        return;
      }
    }
    items.push_back(std::move(item));
  }

  TypeInfo* info_;
};

// Registers kind T under a type name (once; later calls return the same entry to extend).
template <typename T>
KindBuilder<T> RegisterKind(std::string_view name) {
  TypeInfo& info = Registry::Global().AddKind(name, typeid(T));
  if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
    info.create = []() -> Component* { return new T(); };
  }
  info.phases = PhasesOf<T>();
  return KindBuilder<T>(info);
}

// Registers an enumeration with its names and values.
template <typename E>
void RegisterEnum(std::string_view name, std::initializer_list<EnumEntry> entries) {
  EnumInfo& info = Registry::Global().AddEnum(name, typeid(E));
  info.entries.assign(entries.begin(), entries.end());
}

}  // namespace lapdash
