/*
 * Stores registered kinds and enumerations and finds them again by name or C++ type. Vectors own
 * the entries, and two maps for each sort hold plain pointers to them; adding an entry fills both
 * maps, and lookups only read them. Within an entry, fields, operations and enumeration names are
 * found by a linear search.
 */
#include "platform/reflect/registry.h"

namespace lapdash {

const FieldInfo* TypeInfo::FindField(std::string_view fieldName) const {
  for (const FieldInfo& field : fields) {
    // The pointer leads into the fields vector, so it can dangle once another field is added to
    // this kind.
    if (field.name == fieldName) return &field;
  }
  return nullptr;
}

const OperationInfo* TypeInfo::FindOperation(std::string_view operationName) const {
  for (const OperationInfo& op : operations) {
    if (op.name == operationName) return &op;
  }
  return nullptr;
}

const int* EnumInfo::ValueOf(std::string_view entryName) const {
  for (const EnumEntry& entry : entries) {
    if (entry.name == entryName) return &entry.value;
  }
  return nullptr;
}

std::string_view EnumInfo::NameOf(int value) const {
  for (const EnumEntry& entry : entries) {
    // When several names share a value, the first listed is returned. The view refers to the
    // entry's own text and is valid only while that entry stays unchanged.
    if (entry.value == value) return entry.name;
  }
  return {};
}

Registry& Registry::Global() {
  // Built on the first call, so registration does not depend on the order in which static objects
  // are initialised.
  static Registry registry;
  return registry;
}

TypeInfo& Registry::AddKind(std::string_view name, std::type_index type) {
  // A known name returns before type is looked at, so a different type passed with it is not
  // recorded.
  if (auto it = kindsByName_.find(std::string(name)); it != kindsByName_.end()) return *it->second;
  // Each entry has its own allocation, so pointers in the maps and in KindBuilder stay valid when
  // the vector grows.
  auto& info = kinds_.emplace_back(std::make_unique<TypeInfo>());
  info->name = std::string(name);
  info->type = type;
  kindsByName_[info->name] = info.get();
  kindsByType_[type] = info.get();
  return *info;
}

EnumInfo& Registry::AddEnum(std::string_view name, std::type_index type) {
  if (auto it = enumsByName_.find(std::string(name)); it != enumsByName_.end()) return *it->second;
  auto& info = enums_.emplace_back(std::make_unique<EnumInfo>());
  info->name = std::string(name);
  enumsByName_[info->name] = info.get();
  enumsByType_[type] = info.get();
  return *info;
}

const TypeInfo* Registry::FindKind(std::string_view name) const {
  auto it = kindsByName_.find(std::string(name));
  return it == kindsByName_.end() ? nullptr : it->second;
}

const TypeInfo* Registry::FindKind(std::type_index type) const {
  auto it = kindsByType_.find(type);
  return it == kindsByType_.end() ? nullptr : it->second;
}

const EnumInfo* Registry::FindEnum(std::type_index type) const {
  auto it = enumsByType_.find(type);
  return it == enumsByType_.end() ? nullptr : it->second;
}

const EnumInfo* Registry::FindEnum(std::string_view name) const {
  auto it = enumsByName_.find(std::string(name));
  return it == enumsByName_.end() ? nullptr : it->second;
}

}  // namespace lapdash
