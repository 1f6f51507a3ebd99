#include "platform/scene/scene_loader.h"

#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/scene/scene_builder.h"
#include "platform/scene/scene_file.h"

namespace lapdash {

std::optional<std::string> CheckSceneFile(const std::string& path,
                                          const SceneLoadOptions& options) {
  SceneFileReader reader(options.assetsDir);
  std::string error;
  auto file = reader.ReadScene(path, error);
  if (!file) return error;
  return CheckSceneFieldValues(*file);
}

std::optional<std::string> LoadSceneFile(Engine& engine, const std::string& path,
                                         const SceneLoadOptions& options) {
  SceneFileReader reader(options.assetsDir);
  std::string error;
  auto file = reader.ReadScene(path, error);
  if (!file) return error;
  return BuildSceneFile(engine, *file);
}

void InstallSceneLoader(Engine& engine, SceneLoadOptions options) {
  engine.SetSceneFileLoader([options](Engine& target, const std::string& path) {
    if (auto error = LoadSceneFile(target, path, options)) {
      LogError(*error);
      return false;
    }
    return true;
  });
}

}  // namespace lapdash
