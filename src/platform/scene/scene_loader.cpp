#include "platform/scene/scene_loader.h"

#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/engine.h"
#include "platform/json/json_file.h"
#include "platform/log/log.h"
#include "platform/scene/scene_builder.h"
#include "platform/scene/scene_file.h"

namespace lapdash {

namespace {

// The last scene file CheckSceneFile passed, kept for the LoadSceneFile that usually follows it
// (the game's commands check a level before they open anything else, then load it), so that a
// level is read and checked once. The load takes it, and uses it only while every file it was
// read from (the scene and its prefabs) still holds the same bytes.
struct CheckedScene {
  std::string path;
  std::string assetsDir;
  std::vector<FileStamp> files;
  std::shared_ptr<const SceneFile> file;
};

std::mutex checkedMutex;
std::optional<CheckedScene> lastChecked;

std::shared_ptr<const SceneFile> TakeCheckedScene(const std::string& path,
                                                  const SceneLoadOptions& options) {
  std::optional<CheckedScene> checked;
  {
    std::lock_guard<std::mutex> lock(checkedMutex);
    checked.swap(lastChecked);
  }
  if (!checked || checked->path != path || checked->assetsDir != options.assetsDir) return nullptr;
  for (const FileStamp& stamp : checked->files) {
    std::string text;
    std::string ignored;
    if (!ReadTextFile(stamp.path, text, ignored)) return nullptr;
    const FileStamp now = StampOf(stamp.path, text);
    if (now.size != stamp.size || now.digest != stamp.digest) return nullptr;
  }
  return checked->file;
}

}  // namespace

std::optional<std::string> CheckSceneFile(const std::string& path,
                                          const SceneLoadOptions& options) {
  SceneFileReader reader(options.assetsDir);
  std::string error;
  auto file = reader.ReadScene(path, error);
  if (!file) return error;
  if (auto problem = CheckSceneFieldValues(*file)) return problem;
  std::lock_guard<std::mutex> lock(checkedMutex);
  lastChecked = CheckedScene{path, options.assetsDir, reader.FilesRead(), std::move(file)};
  return std::nullopt;
}

std::optional<std::string> LoadSceneFile(Engine& engine, const std::string& path,
                                         const SceneLoadOptions& options) {
  if (auto checked = TakeCheckedScene(path, options)) {
    return BuildCheckedSceneFile(engine, *checked);
  }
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
