// Turns a checked scene or prefab file into engine objects.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/scene/scene_file.h"

namespace lapdash {

class Engine;
class SceneObject;
class Transform;

// Builds file's objects into engine: every object created in file order (a prefab instance's
// objects at its place), then parents and local transforms, then every field value with its
// references resolved by id, and only then Awake and OnEnable in creation order. Field values
// are first tried in a scratch engine, so a file with a bad value creates nothing; the returned
// error line names the file, the object and the field. Roots of the file go under parent (null:
// scene roots). entryObjects, when given, receives the object of each entry of the file.
std::optional<std::string> BuildSceneFile(Engine& engine, const SceneFile& file,
                                          Transform* parent = nullptr,
                                          std::vector<SceneObject*>* entryObjects = nullptr);

// BuildSceneFile without the trial build, for a file whose CheckSceneFieldValues passed.
std::optional<std::string> BuildCheckedSceneFile(Engine& engine, const SceneFile& file,
                                                 Transform* parent = nullptr,
                                                 std::vector<SceneObject*>* entryObjects = nullptr);

// The trial build alone: reads every field value into a scratch engine's objects; the error line
// of the first value that cannot be read, or none.
std::optional<std::string> CheckSceneFieldValues(const SceneFile& file);

}  // namespace lapdash
