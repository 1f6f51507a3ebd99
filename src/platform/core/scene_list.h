// The list of scenes the game can load: index order, names and files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lapdash {

// One scene of the list.
struct SceneEntry {
  std::string name;  // the name scenes are loaded by ("Menu", "N3")
  std::string file;  // the scene file, absolute or relative to the list's folder
};

// Scene index to file and name.
struct SceneList {
  std::vector<SceneEntry> scenes;

  // The index of the scene with this name, or none.
  std::optional<int> IndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < scenes.size(); ++i) {
      if (scenes[i].name == name) return static_cast<int>(i);
    }
    return std::nullopt;
  }
};

}  // namespace lapdash
