// The pieces of a scene or prefab file as its text gives them, before any check: what each entry
// holds, in file order, with values still as JSON. scene_file.cpp checks them.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lapdash {

// Keys with their values, in file order.
using RawValues = std::vector<std::pair<std::string, nlohmann::json>>;

// One element of an entry's "components" list.
struct RawComponent {
  std::optional<nlohmann::json> notAnObject;      // the element, when it is not an object
  RawValues keys;                                 // every key but "fields"
  std::optional<nlohmann::json> fieldsNotObject;  // "fields", when it is not an object
  RawValues fields;                               // the values of "fields"
};

// One kind of an instance entry's "overrides".
struct RawOverride {
  std::string kind;                           // the kind name as written
  std::optional<nlohmann::json> notAnObject;  // the kind's value, when it is not an object
  RawValues fields;                           // the field values set
};

// One element of the "objects" list.
struct RawEntry {
  std::optional<nlohmann::json> notAnObject;         // the element, when it is not an object
  RawValues keys;                                    // every key but "components" and "overrides"
  bool hasComponents = false;                        // "components" is a list
  std::optional<nlohmann::json> componentsNotList;   // "components", when it is not a list
  std::vector<RawComponent> components;              // the elements of "components"
  bool hasOverrides = false;                         // "overrides" is an object
  std::optional<nlohmann::json> overridesNotObject;  // "overrides", when it is not an object
  std::vector<RawOverride> overrides;                // the kinds of "overrides"
};

// A whole file.
struct RawSceneText {
  std::optional<nlohmann::json> rootNotObject;   // the top value, when it is not an object
  std::vector<std::string> otherKeys;            // top-level keys other than "objects"
  bool hasObjects = false;                       // "objects" is a list
  std::optional<nlohmann::json> objectsNotList;  // "objects", when it is not a list
  std::vector<RawEntry> entries;                 // the elements of "objects"
};

// Splits the JSON text of path into its pieces; on malformed JSON (nesting deeper than
// kMaxJsonDepth included) returns false and sets error to "PATH:LINE:COLUMN: malformed JSON: ...".
bool ReadRawSceneText(const std::string& path, std::string_view text, RawSceneText& out,
                      std::string& error);

}  // namespace lapdash
