// Prefab instances made by game code while it runs (scene files name prefabs themselves).
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/core/engine_system.h"

namespace lapdash {

class Engine;
class SceneFileReader;
class SceneObject;
class Transform;
struct SceneFile;

// The prefabs one engine has instantiated, each read and checked once.
class PrefabLibrary : public EngineSystem {
 public:
  // The library of engine (made by Engine::GetOrAddSystem).
  explicit PrefabLibrary(Engine& engine);
  ~PrefabLibrary() override;

  // Sets the folder prefab paths are under (empty: Resources::Root()) and forgets what was read.
  void SetAssetsDir(std::string assetsDir);

  // A new instance of the prefab at prefabPath ("prefabs/runner", under the assets folder), its
  // root under parent (null: a scene root). Its Awake and OnEnable calls have run when this
  // returns. Null with one error line in error when the prefab cannot be read or built.
  SceneObject* Instantiate(std::string_view prefabPath, Transform* parent, std::string& error);

 private:
  Engine& engine_;
  std::unique_ptr<SceneFileReader> reader_;
  std::set<const SceneFile*> checked_;
};

// A new instance of a prefab in engine, its root under parent; null (and an error log line)
// when the prefab cannot be read or built.
SceneObject* InstantiatePrefab(Engine& engine, std::string_view prefabPath,
                               Transform* parent = nullptr);

}  // namespace lapdash
