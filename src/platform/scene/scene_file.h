// A scene or prefab file read and checked: its objects, components and field values, ready to
// be built into an engine. The format is described in docs/scene-format.md.
//
// Reading checks everything that can be checked without building: the JSON, the shape of each
// entry, component kinds and field names, ids, parents and parent cycles, and the prefab files
// that instances name (read through the same reader, so each is read once per reader). Field
// values and references are checked by the builder's trial build (scene_builder.h). The text is
// read as a stream of JSON events into the entries directly (no document of the whole file),
// since building and freeing that document was most of the cost of a load.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/math/vector3.h"
#include "platform/reflect/type_info.h"

namespace lapdash {

struct SceneFile;

// One field value of a component entry, still as JSON.
struct FieldValue {
  const FieldInfo* field = nullptr;  // the registered field it sets
  nlohmann::json value;              // the value as written
};

// One component of an object entry.
struct ComponentEntry {
  const TypeInfo* kind = nullptr;  // the registered kind of "type"
  std::optional<std::int64_t> id;  // in the file's id space, shared with objects
  bool enabled = true;             // the component's enabled flag
  std::vector<FieldValue> fields;  // in file order
};

// Field values a prefab instance sets on the first component of a kind on the prefab's root.
struct ComponentOverride {
  const TypeInfo* kind = nullptr;  // the kind whose first component on the root is set
  std::vector<FieldValue> fields;  // in file order, after the prefab's own values
};

// One object entry: a plain object, or an instance of a prefab. Unset values of an instance keep
// the prefab root's; unset values of a plain object take the defaults.
struct ObjectEntry {
  std::optional<std::int64_t> id;   // in the file's id space
  std::optional<std::string> name;  // the object's name
  std::optional<std::string> tag;   // the object's tag
  std::optional<int> layer;         // 0-31
  std::optional<bool> active;       // the object's own active flag
  bool keep = false;                // kept through scene loads (marks the object's root)
  int parent = -1;                  // index of the parent entry in the same file, or -1 for a root
  std::optional<Vector3> position;  // local, units
  std::optional<Vector3> rotation;  // local Euler angles, degrees
  std::optional<Vector3> scale;     // local
  std::vector<ComponentEntry> components;       // of a plain object, in the order they are added
  std::string prefab;                           // the prefab path as written; empty: plain object
  std::shared_ptr<const SceneFile> prefabFile;  // the prefab, read and checked
  std::vector<ComponentOverride> overrides;     // of an instance, in file order

  // How error lines name the object: "object 'Player' (id 1)", "object with id 4", "object #3".
  std::string Label(std::size_t index) const;
};

// What an id of a file names: an object entry, or one component of it.
struct IdTarget {
  int object = -1;     // the index of the object entry
  int component = -1;  // -1 when the id names the object itself
};

// A scene or prefab file, read and checked.
struct SceneFile {
  std::string path;                                // as given; error lines name the file by it
  std::vector<ObjectEntry> objects;                // in file order
  std::unordered_map<std::int64_t, IdTarget> ids;  // every id of the file
  int root = -1;  // the index of the only root entry, or -1 when there are several

  // "PATH: object 'X' (id 1): field 'f': detail" for the entry at index; a negative index leaves
  // out the object, an empty field leaves out the field.
  std::string ErrorLine(int index, std::string_view field, std::string_view detail) const;
};

// One file as a reader read it: enough to tell later whether it has changed since.
struct FileStamp {
  std::string path;        // as read
  std::size_t size = 0;    // bytes
  std::size_t digest = 0;  // a hash of the bytes
};

// The stamp of text read from path.
FileStamp StampOf(const std::string& path, std::string_view text);

// Reads scene and prefab files; prefabs are found under an assets folder and read once each.
class SceneFileReader {
 public:
  // A reader resolving prefab paths under assetsDir (empty: Resources::Root()).
  explicit SceneFileReader(std::string assetsDir = {});

  // The scene file at path, checked; null with one error line in error on failure.
  std::shared_ptr<const SceneFile> ReadScene(const std::string& path, std::string& error);

  // The prefab named by a path under the assets folder without extension ("prefabs/runner");
  // null with one error line in error on failure.
  std::shared_ptr<const SceneFile> ReadPrefab(std::string_view prefabPath, std::string& error);

  // The file of a prefab path, or none (with error set) when the path is not allowed.
  std::optional<std::string> PrefabFile(std::string_view prefabPath, std::string& error) const;

  // Every file this reader has read (scenes and prefabs), in reading order.
  const std::vector<FileStamp>& FilesRead() const { return filesRead_; }

 private:
  std::shared_ptr<const SceneFile> Read(const std::string& path, bool isPrefab, std::string& error);

  std::string assetsDir_;
  std::map<std::string, std::shared_ptr<const SceneFile>> prefabs_;  // by file
  std::vector<std::string> reading_;  // prefab files being read, to catch prefabs that nest
  std::vector<FileStamp> filesRead_;
};

}  // namespace lapdash
