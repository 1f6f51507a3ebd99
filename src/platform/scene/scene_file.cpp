/*
 * Turns the text of a scene or prefab file into a checked SceneFile, stopping at the first problem
 * and handing it back as one error line. Scenes and prefabs meet in Read, which loads and stamps
 * the text, splits it into raw entries and lets a FileChecker move them into the SceneFile. An
 * entry that names a prefab calls back into the same reader, so nested prefabs are read by
 * recursion in the middle of the outer file's check. The reader's cache and its stack of open
 * files are shared by those nested calls. Parents are linked only after the entries are read, and
 * roots are counted only after parents are linked.
 */
#include "platform/scene/scene_file.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>

#include "platform/json/json_file.h"
#include "platform/reflect/registry.h"
#include "platform/res/resources.h"
#include "platform/scene/scene_text.h"

namespace lapdash {

namespace {

using Json = nlohmann::json;

// "an integer", "a string", ... for error lines (the words the field readers use).
std::string TypeOf(const Json& value) {
  // Must come before is_number, which is also true for integers: 5 gives "an integer", 5.5 gives
  // "a number".
  if (value.is_number_integer()) return "an integer";
  if (value.is_number()) return "a number";
  if (value.is_string()) return "a string";
  if (value.is_boolean()) return "a boolean";
  if (value.is_null()) return "null";
  if (value.is_array()) return "a list";
  return "an object";
}

template <std::size_t N>
bool Contains(const std::string_view (&keys)[N], std::string_view key) {
  return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

constexpr std::string_view kObjectKeys[] = {"id",       "name",  "tag",       "layer",
                                            "active",   "keep",  "parent",    "position",
                                            "rotation", "scale", "components"};
// Differs from kObjectKeys only in taking "prefab" and "overrides" in place of "components"; a key
// that both sorts of entry accept has to be added to both tables.
constexpr std::string_view kInstanceKeys[] = {"id",       "prefab",   "name",  "tag",
                                              "layer",    "active",   "keep",  "parent",
                                              "position", "rotation", "scale", "overrides"};
// Longer prefab paths are refused before they reach the file system.
constexpr std::size_t kMaxPrefabPath = 1024;

// Deeper chains of prefabs in prefabs are refused: reading and building follow them by recursion.
constexpr std::size_t kMaxPrefabNesting = 16;

constexpr std::string_view kComponentKeys[] = {"type", "id", "enabled", "fields"};

// The value of a key, or null when the key is not there.
Json* Find(RawValues& values, std::string_view key) {
  // The result points into values, so it holds only while values is unchanged. A key written with
  // a JSON null still gives a non-null pointer, which keeps "written as null" apart from "not
  // written".
  for (auto& [name, value] : values) {
    if (name == key) return &value;
  }
  return nullptr;
}

// Checks the pieces of one scene or prefab file into a SceneFile; the first problem found (in
// file order) becomes the error line.
class FileChecker {
 public:
  FileChecker(SceneFile& file, SceneFileReader& reader, bool isPrefab)
      : file_(file), reader_(reader), isPrefab_(isPrefab) {}

  // Runs the checks in the order they depend on each other, with the shape of the whole file
  // first. Unknown top-level keys are reported before a missing list, so a file that misspells
  // "objects" as "objcts" is told about the wrong key rather than about the absence of the right
  // one.
  bool Check(RawSceneText& raw, std::string& error) {
    if (raw.rootNotObject) {
      return Fail(-1, "", "expected an object with an \"objects\" list", error);
    }
    if (!raw.otherKeys.empty()) {
      return Fail(-1, raw.otherKeys.front(), "not a key of a scene file (it takes \"objects\")",
                  error);
    }
    if (!raw.hasObjects) return Fail(-1, "objects", "missing", error);
    if (raw.objectsNotList) {
      return Fail(-1, "objects", "expected a list of objects, got " + TypeOf(*raw.objectsNotList),
                  error);
    }
    // Sized once, before any entry is read: ReadObject keeps a reference to its entry while it
    // works, and AddId looks up earlier entries by index. parentIds_ runs parallel to this list.
    file_.objects.resize(raw.entries.size());
    parentIds_.assign(raw.entries.size(), std::nullopt);
    for (std::size_t i = 0; i < raw.entries.size(); ++i) {
      if (!ReadObject(static_cast<int>(i), raw.entries[i], error)) return false;
    }
    // Parents wait until every id is known, since an entry may name a parent that stands later in
    // the file.
    return ResolveParents(error) && FindRoot(error);
  }

 private:
  bool Fail(int index, std::string_view field, std::string_view detail, std::string& error) {
    error = file_.ErrorLine(index, field, detail);
    return false;
  }

  bool ReadObject(int index, RawEntry& entry, std::string& error) {
    ObjectEntry& object = file_.objects[static_cast<std::size_t>(index)];
    if (entry.notAnObject) {
      return Fail(index, "", "expected an object, got " + TypeOf(*entry.notAnObject), error);
    }
    // The name and id first, so that every later error line can name the object.
    if (const Json* name = Find(entry.keys, "name")) {
      if (!name->is_string()) {
        return Fail(index, "name", "expected a text, got " + TypeOf(*name), error);
      }
      object.name = name->get<std::string>();
    }
    if (const Json* id = Find(entry.keys, "id")) {
      if (!id->is_number_integer()) {
        return Fail(index, "id", "expected an integer id, got " + TypeOf(*id), error);
      }
      object.id = id->get<std::int64_t>();
      // A component index of -1 marks the id as the object's own. The id is registered before the
      // entry's other keys are read, so a duplicate id is reported ahead of problems in those.
      if (!AddId(*object.id, {index, -1}, index, "id", error)) return false;
    }
    // The mere presence of "prefab" decides the sort of entry, whatever its value; ReadPrefabKey
    // checks the value later.
    const bool instance = Find(entry.keys, "prefab") != nullptr;
    if (instance && (entry.hasComponents || entry.componentsNotList)) {
      return Fail(index, "components", "a prefab instance takes \"overrides\", not \"components\"",
                  error);
    }
    if (!instance && (entry.hasOverrides || entry.overridesNotObject)) {
      return Fail(index, "overrides", "only a prefab instance takes \"overrides\"", error);
    }
    // Starts from optionals that are unset, so a key left out stays distinguishable from one
    // written with its default value. That is how an instance can keep what the prefab's root has.
    for (auto& [key, value] : entry.keys) {
      if (instance ? !Contains(kInstanceKeys, key) : !Contains(kObjectKeys, key)) {
        return Fail(index, key, "not a key of an object entry", error);
      }
      if (!ReadObjectKey(index, object, key, value, error)) return false;
    }
    return instance ? ReadOverrides(index, object, entry, error)
                    : ReadComponents(index, object, entry, error);
  }

  bool ReadObjectKey(int index, ObjectEntry& object, const std::string& key, const Json& value,
                     std::string& error) {
    if (key == "name" || key == "id") return true;  // read first, above
    if (key == "tag") {
      if (!value.is_string())
        return Fail(index, key, "expected a text, got " + TypeOf(value), error);
      object.tag = value.get<std::string>();
    } else if (key == "layer") {
      // The type test has to come first: the JSON library throws when a text or a list is asked
      // for a number, and these errors are to be returned as lines instead.
      if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
          value.get<std::int64_t>() > 31) {
        return Fail(index, key, "expected an integer from 0 to 31, got " + JsonExcerpt(value),
                    error);
      }
      object.layer = value.get<int>();
    } else if (key == "active" || key == "keep") {
      if (!value.is_boolean()) {
        return Fail(index, key, "expected true or false, got " + TypeOf(value), error);
      }
      if (key == "active") {
        object.active = value.get<bool>();
      } else {
        object.keep = value.get<bool>();
      }
    } else if (key == "parent") {
      if (!value.is_null() && !value.is_number_integer()) {
        return Fail(index, key, "expected an object id or null, got " + TypeOf(value), error);
      }
      // Only the written id is kept here; ResolveParents turns it into an index. A null parent
      // means the same as no "parent" key: the entry stays a root.
      if (!value.is_null()) parentIds_[static_cast<std::size_t>(index)] = value.get<std::int64_t>();
    } else if (key == "position" || key == "rotation" || key == "scale") {
      Vector3 v;
      if (!ReadVector(value, v)) {
        return Fail(index, key, "expected a list of 3 numbers, got " + JsonExcerpt(value), error);
      }
      (key == "position"   ? object.position
       : key == "rotation" ? object.rotation
                           : object.scale) = v;
    } else if (key == "prefab") {
      return ReadPrefabKey(index, object, value, error);
    }
    return true;
  }

  // Writes out only when all three numbers are good, so a failed read leaves it as it was.
  static bool ReadVector(const Json& value, Vector3& out) {
    if (!value.is_array() || value.size() != 3) return false;
    float xyz[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
      if (!value[i].is_number()) return false;
      const double d = value[i].get<double>();
      // Tested as a double before narrowing, because converting a value beyond float's range
      // (about 3.4028e38) is undefined. A written 1e39 is refused here.
      if (!std::isfinite(d) || std::fabs(d) > 3.4e38) return false;
      xyz[i] = static_cast<float>(d);
    }
    out = Vector3(xyz[0], xyz[1], xyz[2]);
    return true;
  }

  bool ReadComponents(int index, ObjectEntry& object, RawEntry& entry, std::string& error) {
    if (entry.componentsNotList) {
      return Fail(index, "components",
                  "expected a list of components, got " + TypeOf(*entry.componentsNotList), error);
    }
    // The components keep their file order and their index, which is also the component index
    // stored in ids.
    object.components.resize(entry.components.size());
    for (std::size_t c = 0; c < entry.components.size(); ++c) {
      RawComponent& raw = entry.components[c];
      ComponentEntry& component = object.components[c];
      // Error lines use the slot, such as "components[2].type", until the kind is known; after
      // that, bad values are named by kind and key, such as a kind name followed by ".enabled".
      const std::string slot = "components[" + std::to_string(c) + "]";
      if (raw.notAnObject) {
        return Fail(index, slot, "expected an object, got " + TypeOf(*raw.notAnObject), error);
      }
      const Json* type = Find(raw.keys, "type");
      if (!type) return Fail(index, slot + ".type", "missing", error);
      if (!type->is_string()) {
        return Fail(index, slot + ".type", "expected a kind name, got " + TypeOf(*type), error);
      }
      const std::string& kindName = type->get_ref<const std::string&>();
      component.kind = Registry::Global().FindKind(kindName);
      if (!component.kind) {
        return Fail(index, slot + ".type", "unknown component kind \"" + ShortText(kindName) + "\"",
                    error);
      }
      // A registered kind may have no create function; such a kind cannot be added by an entry, so
      // it is refused here rather than during the build.
      if (!component.kind->create) {
        return Fail(index, slot + ".type", "component kind " + kindName + " cannot be created",
                    error);
      }
      for (const auto& [key, value] : raw.keys) {
        const std::string field = kindName + "." + key;
        if (!Contains(kComponentKeys, key) || key == "fields") {
          return Fail(index, slot + "." + key,
                      "not a key of a component entry (it takes type, id, enabled and fields)",
                      error);
        }
        if (key == "id") {
          if (!value.is_number_integer()) {
            return Fail(index, field, "expected an integer id, got " + TypeOf(value), error);
          }
          component.id = value.get<std::int64_t>();
          // Components share the id space of the objects, so a component may not reuse an object's
          // id. The target holds both the entry's index and the component's position in it.
          if (!AddId(*component.id, {index, static_cast<int>(c)}, index, field, error)) {
            return false;
          }
        } else if (key == "enabled") {
          if (!value.is_boolean()) {
            return Fail(index, field, "expected true or false, got " + TypeOf(value), error);
          }
          component.enabled = value.get<bool>();
        }
      }
      if (raw.fieldsNotObject) {
        return Fail(index, kindName + ".fields",
                    "expected an object of field values, got " + TypeOf(*raw.fieldsNotObject),
                    error);
      }
      if (!ReadFields(index, *component.kind, raw.fields, component.fields, error)) return false;
    }
    return true;
  }

  // Pairs each name with its registered field and moves the JSON value out of fields, which is
  // spent afterwards. Only the name is checked; whether the value suits the field is left to the
  // trial build.
  bool ReadFields(int index, const TypeInfo& kind, RawValues& fields, std::vector<FieldValue>& out,
                  std::string& error) {
    out.reserve(fields.size());
    for (auto& [name, value] : fields) {
      const FieldInfo* field = kind.FindField(name);
      if (!field)
        return Fail(index, kind.name + "." + name, kind.name + " has no such field", error);
      out.push_back({field, std::move(value)});
    }
    return true;
  }

  bool ReadPrefabKey(int index, ObjectEntry& object, const Json& value, std::string& error) {
    if (!value.is_string()) {
      return Fail(index, "prefab", "expected a prefab path, got " + TypeOf(value), error);
    }
    object.prefab = value.get<std::string>();
    std::string inner;
    // May read and check a whole further file, with its own FileChecker and its own id space. The
    // reader's error line becomes the detail of this entry's line, so a fault deep in nested
    // prefabs shows the chain of files and objects leading to it.
    object.prefabFile = reader_.ReadPrefab(object.prefab, inner);
    if (!object.prefabFile) return Fail(index, "prefab", inner, error);
    return true;
  }

  bool ReadOverrides(int index, ObjectEntry& object, RawEntry& entry, std::string& error) {
    if (entry.overridesNotObject) {
      return Fail(index, "overrides",
                  "expected an object of kind names, got " + TypeOf(*entry.overridesNotObject),
                  error);
    }
    for (RawOverride& raw : entry.overrides) {
      // The reference stays good for this turn of the loop only, as the next emplace_back may move
      // the list.
      ComponentOverride& override = object.overrides.emplace_back();
      override.kind = Registry::Global().FindKind(raw.kind);
      if (!override.kind) {
        return Fail(index, "overrides." + raw.kind,
                    "unknown component kind \"" + ShortText(raw.kind) + "\"", error);
      }
      if (raw.notAnObject) {
        return Fail(index, "overrides." + raw.kind,
                    "expected an object of field values, got " + TypeOf(*raw.notAnObject), error);
      }
      if (!ReadFields(index, *override.kind, raw.fields, override.fields, error)) return false;
    }
    return true;
  }
  bool AddId(std::int64_t id, IdTarget target, int index, std::string_view field,
             std::string& error) {
    // try_emplace leaves an existing target untouched, so on a duplicate it points at the first
    // user of the id. If object 'A' has id 7 and a later entry repeats it, the line says id 7 is
    // already used by object 'A' (id 7).
    auto [it, added] = file_.ids.try_emplace(id, target);
    if (added) return true;
    const IdTarget& first = it->second;
    const std::string owner = file_.objects[static_cast<std::size_t>(first.object)].Label(
        static_cast<std::size_t>(first.object));
    return Fail(index, field,
                "id " + std::to_string(id) + " is already used by " +
                    (first.component >= 0 ? "a component of " : "") + owner,
                error);
  }

  // Replaces parent ids with entry indexes, then makes sure that following parents always ends at
  // a root. Entries without a parent id keep -1.
  bool ResolveParents(std::string& error) {
    const int count = static_cast<int>(file_.objects.size());
    for (int i = 0; i < count; ++i) {
      const auto& parentId = parentIds_[static_cast<std::size_t>(i)];
      if (!parentId) continue;
      auto it = file_.ids.find(*parentId);
      if (it == file_.ids.end()) {
        return Fail(i, "parent", "no object has id " + std::to_string(*parentId), error);
      }
      if (it->second.component >= 0) {
        return Fail(i, "parent", "id " + std::to_string(*parentId) + " names a component", error);
      }
      file_.objects[static_cast<std::size_t>(i)].parent = it->second.object;
    }
    // Walk up from each entry, stamping the entries passed; meeting this walk's own stamp again
    // means the walk went round a cycle.
    std::vector<int> stamp(static_cast<std::size_t>(count), -1);
    // Each entry is stamped once over all walks, so the work grows with the number of entries and
    // not with their depth. With parents 0 to 1, 1 to 2 and 2 to 1, the first walk stamps all
    // three with 0 and stops at 1, which bears its own stamp.
    for (int i = 0; i < count; ++i) {
      int j = i;
      while (j >= 0 && stamp[static_cast<std::size_t>(j)] < 0) {
        stamp[static_cast<std::size_t>(j)] = i;
        j = file_.objects[static_cast<std::size_t>(j)].parent;
      }
      // The walk ended at a root, or ran into entries stamped by an earlier walk, which are
      // already known to lead to a root.
      if (j < 0 || stamp[static_cast<std::size_t>(j)] != i) continue;
      std::string cycle = ShortName(j);
      // Goes round once from j until it returns there, so entries that merely lead into the cycle
      // are left out: the example above gives entry 1, entry 2, entry 1. An entry that is its own
      // parent is printed twice.
      for (int k = file_.objects[static_cast<std::size_t>(j)].parent;;
           k = file_.objects[static_cast<std::size_t>(k)].parent) {
        cycle += " -> " + ShortName(k);
        if (k == j) break;
      }
      return Fail(j, "parent", "the parents form a cycle: " + cycle, error);
    }
    return true;
  }

  std::string ShortName(int index) const {
    const ObjectEntry& o = file_.objects[static_cast<std::size_t>(index)];
    if (o.name && !o.name->empty()) return "'" + ShortText(*o.name) + "'";
    if (o.id) return "id " + std::to_string(*o.id);
    return "#" + std::to_string(index + 1);
  }

  // Needs the parents resolved. Having passed the cycle check, a file with entries has at least
  // one root, so a prefab can show 0 roots only when its list is empty. Scenes may have none or
  // several, and root is then -1.
  bool FindRoot(std::string& error) {
    int roots = 0;
    for (std::size_t i = 0; i < file_.objects.size(); ++i) {
      if (file_.objects[i].parent >= 0) continue;
      if (++roots == 1) file_.root = static_cast<int>(i);
    }
    if (roots != 1) file_.root = -1;
    if (isPrefab_ && roots != 1) {
      return Fail(-1, "objects",
                  "a prefab has exactly one root object (without parent); this one has " +
                      std::to_string(roots),
                  error);
    }
    return true;
  }

  SceneFile& file_;
  SceneFileReader& reader_;
  bool isPrefab_;
  // The parent ids as written, by entry index. They are optional because an id may be any integer,
  // which leaves no number free to mean "no parent".
  std::vector<std::optional<std::int64_t>> parentIds_;
};

}  // namespace

// An empty name counts as none, so the line falls back to the id and then to the position, counted
// from 1: index 2 gives "object #3".
std::string ObjectEntry::Label(std::size_t index) const {
  if (name && !name->empty()) {
    return "object '" + ShortText(*name) + "'" + (id ? " (id " + std::to_string(*id) + ")" : "");
  }
  if (id) return "object with id " + std::to_string(*id);
  return "object #" + std::to_string(index + 1);
}

std::string SceneFile::ErrorLine(int index, std::string_view field, std::string_view detail) const {
  std::string line = path;
  // An index outside the list drops the object part instead of failing, which is what the -1 of
  // whole-file errors relies on.
  if (index >= 0 && static_cast<std::size_t>(index) < objects.size()) {
    line += ": " + objects[static_cast<std::size_t>(index)].Label(static_cast<std::size_t>(index));
  }
  if (!field.empty()) line += ": field '" + ShortText(field) + "'";
  line += ": ";
  line += detail;
  return line;
}

FileStamp StampOf(const std::string& path, std::string_view text) {
  // std::hash promises equal results only within one run of the program, so stamps are for
  // comparing in the same process, not for storing.
  return {path, text.size(), std::hash<std::string_view>{}(text)};
}

SceneFileReader::SceneFileReader(std::string assetsDir) : assetsDir_(std::move(assetsDir)) {
  // The root is copied when the reader is made; a reader keeps that folder for its lifetime.
  if (assetsDir_.empty()) assetsDir_ = Resources::Root();
}

// The path is used as given, not looked up under the assets folder. Scenes are not cached, so each
// call reads the file again, while prefabs already read are reused.
std::shared_ptr<const SceneFile> SceneFileReader::ReadScene(const std::string& path,
                                                            std::string& error) {
  return Read(path, false, error);
}

// Works on the text of the path alone and does not look at the disk; a path that passes may still
// name a file that does not exist.
std::optional<std::string> SceneFileReader::PrefabFile(std::string_view prefabPath,
                                                       std::string& error) const {
  if (prefabPath.empty()) {
    error = "the prefab path is empty";
    return std::nullopt;
  }
  if (prefabPath.size() > kMaxPrefabPath) {
    error = "prefab path \"" + ShortText(prefabPath) + "\" is longer than " +
            std::to_string(kMaxPrefabPath) + " bytes";
    return std::nullopt;
  }
  // The cast matters where char is signed: bytes of UTF-8 letters would be negative there, compare
  // below 0x20 and be refused.
  if (std::any_of(prefabPath.begin(), prefabPath.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
    error = "prefab path \"" + ShortText(prefabPath) + "\" may not hold control characters";
    return std::nullopt;
  }
  if (prefabPath.front() == '/' || prefabPath.find('\\') != std::string_view::npos) {
    error = "prefab path \"" + ShortText(prefabPath) +
            "\" must be relative to the assets folder, with / between folders";
    return std::nullopt;
  }
  // The ending is added below, so "prefabs/runner.json" would otherwise look for
  // "prefabs/runner.json.json".
  if (prefabPath.size() >= 5 && prefabPath.substr(prefabPath.size() - 5) == ".json") {
    error = "prefab path \"" + ShortText(prefabPath) + "\" is written without the .json ending";
    return std::nullopt;
  }
  std::size_t start = 0;
  // The bound is <= so that a trailing slash is caught: for "a/" the second turn starts at 2, the
  // size, and finds an empty name. For "prefabs/runner" the second name ends at 14, start becomes
  // 15 and the loop stops.
  while (start <= prefabPath.size()) {
    const std::size_t end = std::min(prefabPath.find('/', start), prefabPath.size());
    const std::string_view name = prefabPath.substr(start, end - start);
    if (name.empty() || name == "." || name == "..") {
      error = "prefab path \"" + ShortText(prefabPath) +
              "\" may not hold empty, \".\" or \"..\" folder names";
      return std::nullopt;
    }
    start = end + 1;
  }
  return assetsDir_ + "/" + std::string(prefabPath) + ".json";
}

std::shared_ptr<const SceneFile> SceneFileReader::ReadPrefab(std::string_view prefabPath,
                                                             std::string& error) {
  std::optional<std::string> file = PrefabFile(prefabPath, error);
  if (!file) return nullptr;
  // A prefab enters the cache only once it is fully read, so one that is still open cannot be
  // found here and goes on to the check for containing itself.
  if (auto it = prefabs_.find(*file); it != prefabs_.end()) return it->second;
  if (reading_.size() >= kMaxPrefabNesting) {
    error = "prefabs nest more than " + std::to_string(kMaxPrefabNesting) +
            " deep (instances of prefabs holding instances of prefabs)";
    return nullptr;
  }
  // reading_ holds the open prefab files from the outermost inwards. If a holds b and b holds a,
  // it is [a, b] when a is asked for again, and the recursion stops here.
  if (std::find(reading_.begin(), reading_.end(), *file) != reading_.end()) {
    error = "prefab \"" + ShortText(prefabPath) + "\" contains an instance of itself";
    return nullptr;
  }
  reading_.push_back(*file);
  auto prefab = Read(*file, true, error);
  // Popped whether or not the read succeeded; an entry left behind would make a later request for
  // the same file look like nesting in itself.
  reading_.pop_back();
  // Failures are not remembered, so asking again reads the file again. A success is shared by
  // every instance that names the file.
  if (prefab) prefabs_.emplace(*file, prefab);
  return prefab;
}

std::shared_ptr<const SceneFile> SceneFileReader::Read(const std::string& path, bool isPrefab,
                                                       std::string& error) {
  std::string text;
  if (!ReadTextFile(path, text, error)) return nullptr;
  // Stamped before parsing, so a file that turns out to be faulty is still listed in FilesRead. A
  // file also comes before the prefabs it is the first to name, as those are read during Check.
  filesRead_.push_back(StampOf(path, text));
  RawSceneText raw;
  if (!ReadRawSceneText(path, text, raw, error)) return nullptr;
  auto file = std::make_shared<SceneFile>();
  // Set before checking because every error line begins with it.
  file->path = path;
  FileChecker checker(*file, *this, isPrefab);
  // On failure the half-filled SceneFile is dropped with its pointer, so callers never see a
  // partly checked file.
  if (!checker.Check(raw, error)) return nullptr;
  return file;
}

}  // namespace lapdash
