// Helpers for tests that drive a headless engine: loading a scene file, finding objects and
// their components by name, and running frames.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/core/engine.h"
#include "platform/scene/scene_loader.h"

namespace lapdash::testing {

// Loads the scene file at path into engine; a failure carrying the loader's error line when it
// does not load (use as ASSERT_TRUE(LoadSceneChecked(...))).
inline ::testing::AssertionResult LoadSceneChecked(Engine& engine, const std::string& path,
                                                   const SceneLoadOptions& options) {
  if (auto error = LoadSceneFile(engine, path, options)) {
    return ::testing::AssertionFailure() << *error;
  }
  return ::testing::AssertionSuccess();
}

// The first object with this name, active or not; fails the test when there is none (and then
// answers the first object, so the test can go on to its next check).
inline SceneObject& FindObject(Engine& engine, const std::string& name) {
  for (const auto& object : engine.Objects()) {
    if (object->name == name) return *object;
  }
  ADD_FAILURE() << "no object named " << name;
  return *engine.Objects().front();
}

// The first component of kind T on the object with this name, or null.
template <typename T>
T* FindComponent(Engine& engine, const std::string& objectName) {
  return FindObject(engine, objectName).template GetComponent<T>();
}

// Runs count frames.
inline void StepFrames(Engine& engine, int count) {
  for (int i = 0; i < count; ++i)
    engine.Frame();
}

}  // namespace lapdash::testing
