/*
 * Makes prefab instances at run time: the reader supplies the file, a trial check vets its field
 * values once, and the builder then creates the objects in the live engine.
 */
#include "platform/scene/prefab.h"

#include <vector>

#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/scene/scene_builder.h"
#include "platform/scene/scene_file.h"

namespace lapdash {

PrefabLibrary::PrefabLibrary(Engine& engine)
    : engine_(engine), reader_(std::make_unique<SceneFileReader>()) {}

// Defined here because the unique_ptr needs the complete SceneFileReader type to delete it.
PrefabLibrary::~PrefabLibrary() = default;

void PrefabLibrary::SetAssetsDir(std::string assetsDir) {
  reader_ = std::make_unique<SceneFileReader>(std::move(assetsDir));
  // The set holds addresses of files from the old reader, and a new file could reuse one and skip
  // its check.
  checked_.clear();
}

SceneObject* PrefabLibrary::Instantiate(std::string_view prefabPath, Transform* parent,
                                        std::string& error) {
  std::string detail;
  auto file = reader_->ReadPrefab(prefabPath, detail);
  if (!file) {
    error = "Prefab \"" + std::string(prefabPath) + "\": " + detail;
    return nullptr;
  }
  // The file stays alive in the reader, so its address names it for the checked set.
  if (!checked_.contains(file.get())) {
    if (auto problem = CheckSceneFieldValues(*file)) {
      error = "Prefab \"" + std::string(prefabPath) + "\": " + *problem;
      return nullptr;
    }
    // Recorded only after passing, so a prefab that fails is checked again on the next call.
    checked_.insert(file.get());
  }
  std::vector<SceneObject*> objects;
  if (auto problem = BuildCheckedSceneFile(engine_, *file, parent, &objects)) {
    error = "Prefab \"" + std::string(prefabPath) + "\": " + *problem;
    return nullptr;
  }
  // objects runs parallel to the file's entries, so the root's entry index finds its object.
  return objects[static_cast<std::size_t>(file->root)];
}

SceneObject* InstantiatePrefab(Engine& engine, std::string_view prefabPath, Transform* parent) {
  std::string error;
  SceneObject* root = engine.GetOrAddSystem<PrefabLibrary>().Instantiate(prefabPath, parent, error);
  if (!root) LogError(error);
  return root;
}

}  // namespace lapdash
