// Loading scene files into an engine, and the engine's scene loader for scene-list loads.
#pragma once

#include <optional>
#include <string>

namespace lapdash {

class Engine;

// How scene files are loaded.
struct SceneLoadOptions {
  std::string assetsDir;  // the folder prefab paths are under; empty: Resources::Root()
};

// Reads and checks the scene file at path without building it into any engine: the error line
// (file, object, field) of its first problem, or none. A file that passes is kept for the next
// LoadSceneFile of the same path, which then builds it without reading and checking it again
// as long as the scene and its prefab files are unchanged.
std::optional<std::string> CheckSceneFile(const std::string& path,
                                          const SceneLoadOptions& options = {});

// Checks the whole scene file at path, then adds its objects to engine (Awake and OnEnable run
// once every field is set). On error nothing is created and the error line is returned; nothing
// is logged.
std::optional<std::string> LoadSceneFile(Engine& engine, const std::string& path,
                                         const SceneLoadOptions& options = {});

// Makes engine load scene-list scenes with LoadSceneFile; a failed load writes its error line
// to the log.
void InstallSceneLoader(Engine& engine, SceneLoadOptions options = {});

}  // namespace lapdash
