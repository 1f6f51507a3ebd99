// A headless engine with the runner kinds registered and a fresh folder of its own that is the
// assets folder for the scene, prefab and animation controller files a test writes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/anim/anim_register.h"
#include "platform/anim/animator.h"
#include "platform/anim/animator_system.h"
#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/scene/engine_kinds.h"
#include "platform/scene/scene_loader.h"
#include "runner/runner_register.h"

namespace lapdash::testing {

// Every trigger a runner's controller offers.
inline const std::vector<std::string> kRunnerTriggers = {
    "Running", "Jumping", "Swining", "HipHopDance", "Defeated",
    "Roll",    "Slide",   "Hold",    "Hang",        "Falling"};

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
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "lapdash_runner_" + std::to_string(getpid()) + "_" +
                       test->test_suite_name() + "_" + test->name();
    for (char& c : name) {
      if (c == '/') c = '_';  // parameterized tests have slashes in their names
    }
    dir_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    options.assetsDir = dir_.string();
    AnimatorSystem::Of(engine).SetAssetsDir(dir_.string());
    sink_ = AddLogSink([this](LogLevel level, std::string_view line) {
      if (level == LogLevel::Error) errors.emplace_back(line);
    });
  }
  void TearDown() override {
    RemoveLogSink(sink_);
    std::filesystem::remove_all(dir_);
  }

  // Writes text to a file under the folder and returns its path.
  std::string Write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = dir_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  // Writes a scene file and loads it; fails the test on an error.
  void LoadScene(const std::string& text) {
    const std::string path = Write("scene.json", text);
    auto error = LoadSceneFile(engine, path, options);
    ASSERT_FALSE(error) << *error;
  }

  // The first object with this name, active or not; fails the test when there is none.
  SceneObject& Object(const std::string& name) {
    for (const auto& object : engine.Objects()) {
      if (object->name == name) return *object;
    }
    ADD_FAILURE() << "no object named " << name;
    return *engine.Objects().front();
  }

  // The first component of kind T on the named object, or null (tests assert on it).
  template <typename T>
  T* Get(const std::string& objectName) {
    return Object(objectName).template GetComponent<T>();
  }

  // Runs n frames.
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i)
      engine.Frame();
  }

  // The runner triggers set on animator since the last call, which clears them.
  static std::vector<std::string> TakeTriggers(Animator& animator) {
    std::vector<std::string> set;
    for (const std::string& trigger : kRunnerTriggers) {
      if (animator.IsTriggerSet(trigger)) {
        set.push_back(trigger);
        animator.ResetTrigger(trigger);
      }
    }
    return set;
  }

  Engine engine;
  SceneLoadOptions options;
  std::vector<std::string> errors;  // error log lines written during the test

 private:
  std::filesystem::path dir_;
  int sink_ = 0;
};

}  // namespace lapdash::testing
