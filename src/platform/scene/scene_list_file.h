// The scene list file: {"scenes": [{"name": "Menu", "file": "menu.json"}, ...]}, index order.
#pragma once

#include <optional>
#include <string>

#include "platform/core/scene_list.h"

namespace lapdash {

// The scene list of the game: <assets>/scenes/scenes.json.
std::string DefaultSceneListPath();

// Reads the scene list at path into out, scene files made relative to the list's folder; the
// error line (file, scene, field) of its first problem, or none. out is unchanged on error.
std::optional<std::string> ReadSceneListFile(const std::string& path, SceneList& out);

}  // namespace lapdash
