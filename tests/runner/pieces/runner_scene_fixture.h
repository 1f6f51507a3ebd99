// A headless engine with the runner kinds registered and a fresh folder of its own that is the
// assets folder for the scene, prefab and animation controller files a test writes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/anim/anim_register.h"
#include "platform/anim/animator.h"
#include "platform/anim/animator_system.h"
#include "platform/core/engine.h"
#include "platform/scene/engine_kinds.h"
#include "platform/scene/scene_loader.h"
#include "runner/runner_register.h"
#include "runner/runner_triggers.h"
#include "support/engine_test.h"
#include "support/error_lines.h"
#include "support/temp_folder.h"

namespace lapdash::testing {

// A controller with every runner trigger and no transitions: a trigger stays set until the test
// reads and clears it, so each physics step's triggers can be seen one by one.
inline const char* kTriggerRecorderController = R"({
  "triggers": ["Running", "Jumping", "Swining", "HipHopDance", "Defeated",
               "Roll", "Slide", "Hold", "Hang", "Falling"],
  "clips": {"still": {"length": 1}},
  "states": [{"name": "Kosma", "clip": "still", "loop": true}]
})";

class RunnerSceneTest : public ::testing::Test {
 protected:
  // The frame time of the engine, seconds; 0.02 gives exactly one physics step per frame.
  explicit RunnerSceneTest(double frameSeconds = 0.02) : engine(EngineSettings{frameSeconds}) {}

  void SetUp() override {
    RegisterEngineKinds();
    RegisterAnimKinds();
    RegisterRunnerKinds();
    options.assetsDir = folder_.Dir();
    AnimatorSystem::Of(engine).SetAssetsDir(folder_.Dir());
  }

  // Writes text to a file under the folder and returns its path.
  std::string Write(const std::string& name, const std::string& text) {
    return folder_.Write(name, text);
  }

  // Writes a scene file and loads it; fails the test on an error.
  void LoadScene(const std::string& text) {
    ASSERT_TRUE(LoadSceneChecked(engine, Write("scene.json", text), options));
  }

  // The first object with this name, active or not; fails the test when there is none.
  SceneObject& Object(const std::string& name) { return FindObject(engine, name); }

  // The first component of kind T on the named object, or null (tests assert on it).
  template <typename T>
  T* Get(const std::string& objectName) {
    return FindComponent<T>(engine, objectName);
  }

  // Runs n frames.
  void Step(int n = 1) { StepFrames(engine, n); }

  // The runner triggers set on animator since the last call, which clears them.
  static std::vector<std::string> TakeTriggers(Animator& animator) {
    return TakeRunnerTriggers(animator);
  }

  Engine engine;
  SceneLoadOptions options;

 private:
  ErrorLines errorLines_;
  TempFolder folder_{"runner"};

 protected:
  std::vector<std::string>& errors = errorLines_.lines;  // error log lines written during the test
};

}  // namespace lapdash::testing
