// The registry of component kinds and enumerations, by type name and by C++ type.
#pragma once

#include <memory>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/reflect/type_info.h"

namespace lapdash {

// Every component kind and enumeration the engine can name. Kinds register once at start-up
// through an explicit function next to their class (see kind_builder.h).
class Registry {
 public:
  // The process-wide registry.
  static Registry& Global();

  // Adds a kind (or returns the one already registered under that name).
  TypeInfo& AddKind(std::string_view name, std::type_index type);
  // Adds an enumeration (or returns the one already registered under that name).
  EnumInfo& AddEnum(std::string_view name, std::type_index type);

  // The kind with this type name, or null.
  const TypeInfo* FindKind(std::string_view name) const;
  // The kind registered for this C++ type, or null.
  const TypeInfo* FindKind(std::type_index type) const;
  // The enumeration for this C++ type, or null.
  const EnumInfo* FindEnum(std::type_index type) const;
  // The enumeration with this name, or null.
  const EnumInfo* FindEnum(std::string_view name) const;

  // All kinds, in registration order.
  const std::vector<std::unique_ptr<TypeInfo>>& Kinds() const { return kinds_; }

 private:
  std::vector<std::unique_ptr<TypeInfo>> kinds_;
  std::vector<std::unique_ptr<EnumInfo>> enums_;
  std::unordered_map<std::string, TypeInfo*> kindsByName_;
  std::unordered_map<std::type_index, TypeInfo*> kindsByType_;
  std::unordered_map<std::string, EnumInfo*> enumsByName_;
  std::unordered_map<std::type_index, EnumInfo*> enumsByType_;
};

}  // namespace lapdash
