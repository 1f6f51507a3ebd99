/*
 * Turns the JSON scene list into a SceneList in one pass, checking an entry's keys, its name and
 * its file on disk before adding it. The first problem ends the read with a line that gives the
 * entry's zero-based index. Entries collect in a local list, which is moved to the caller only
 * after the last one passes.
 */
#include "platform/scene/scene_list_file.h"

#include <filesystem>
#include <set>

#include "platform/json/json_file.h"
#include "platform/res/resources.h"

namespace lapdash {

std::string DefaultSceneListPath() {
  return Resources::Root() + "/scenes/scenes.json";
}

std::optional<std::string> ReadSceneListFile(const std::string& path, SceneList& out) {
  nlohmann::json doc;
  std::string error;
  if (!ReadJsonFile(path, doc, error)) return error;
  auto scenes = doc.is_object() ? doc.find("scenes") : doc.end();
  // The end test comes before the dereference. An empty array passes and gives an empty list.
  if (!doc.is_object() || scenes == doc.end() || !scenes->is_array()) {
    return path + ": field 'scenes': expected a list of {\"name\", \"file\"} entries";
  }
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  SceneList list;
  std::set<std::string> names;
  for (std::size_t i = 0; i < scenes->size(); ++i) {
    const nlohmann::json& entry = (*scenes)[i];
    const std::string label = path + ": scene " + std::to_string(i);
    if (!entry.is_object()) return label + ": expected an object with a name and a file";
    // This loop sees only the keys present, so missing ones are looked for after it; past both
    // checks, name and file are non-empty strings.
    for (const auto& [key, value] : entry.items()) {
      if (key != "name" && key != "file") {
        return label + ": field '" + ShortText(key) +
               "': not a key of a scene entry (it takes name and file)";
      }
      if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
        return label + ": field '" + ShortText(key) + "': expected a text that is not empty";
      }
    }
    if (!entry.contains("name")) return label + ": field 'name': missing";
    if (!entry.contains("file")) return label + ": field 'file': missing";
    SceneEntry scene{entry["name"].get<std::string>(), entry["file"].get<std::string>()};
    // Names are compared exactly, so "Menu" and "menu" count as two scenes.
    if (!names.insert(scene.name).second) {
      return label + ": field 'name': another scene is named \"" + ShortText(scene.name) + "\"";
    }
    std::filesystem::path file(scene.file);
    if (file.is_relative()) file = folder / file;
    if (!std::filesystem::is_regular_file(file)) {
      return label + " (\"" + ShortText(scene.name) + "\"): field 'file': no such file " +
             ShortText(file.string(), 4 * kJsonExcerptChars);
    }
    // The clean-up works on the path text alone: "a/scenes/../menu.json" becomes "a/menu.json".
    scene.file = file.lexically_normal().string();
    list.scenes.push_back(std::move(scene));
  }
  out = std::move(list);
  return std::nullopt;
}

}  // namespace lapdash
