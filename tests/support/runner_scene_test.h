// The headless engine under both runners' scene tests: the engine, animation and render kinds
// registered, the test controller "player_states.json" (states entered through test-only
// "Go..." triggers) in the test's asset folder, error lines collected, and the frame helpers.
// Each runner's fixture registers its own kinds and writes its own level.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/anim/anim_register.h"
#include "platform/anim/animator.h"
#include "platform/anim/animator_system.h"
#include "platform/core/engine.h"
#include "platform/physics/character_mover.h"
#include "platform/render/render_register.h"
#include "platform/scene/engine_kinds.h"
#include "platform/scene/scene_loader.h"
#include "support/engine_test.h"
#include "support/error_lines.h"
#include "support/temp_folder.h"

namespace lapdash::testing {

class RunnerSceneTest : public ::testing::Test {
 protected:
  // frameSeconds: the engine's frame time (0.02 gives one physics step per frame); folderName
  // tells the test programs' temp folders apart.
  RunnerSceneTest(float frameSeconds, const std::string& folderName)
      : dt(frameSeconds), engine(EngineSettings{frameSeconds}), folder_(folderName) {}

  void SetUp() override {
    RegisterEngineKinds();
    RegisterAnimKinds();
    RegisterRenderKinds();
    std::filesystem::copy_file(std::filesystem::path(LAPDASH_SOURCE_DIR) /
                                   "tests/runner/player/fixtures/player_states.json",
                               folder_.Path() / "player_states.json");
    AnimatorSystem::Of(engine).SetAssetsDir(folder_.Dir());
    options.assetsDir = folder_.Dir();
  }

  // Loads a level of the runner's object entries, the floor (id 4: top at y = 0, x from -100
  // to 100) unless floor is false, and the extra object entries, checked.
  ::testing::AssertionResult LoadLevelText(const std::string& runnerObjects, bool floor,
                                           const std::string& extraObjects) {
    std::string text = R"({"objects": [)" + runnerObjects;
    if (floor) {
      text += R"(, {"id": 4, "name": "Floor", "position": [0, -0.5, 0], "components": [
        {"type": "BoxCollider", "fields": {"size": [200, 1, 10]}}]})";
    }
    if (!extraObjects.empty()) text += ", " + extraObjects;
    text += "]}";
    return LoadSceneChecked(engine, folder_.Write("scene.json", text), options);
  }

  // The first object with this name.
  SceneObject& Find(const std::string& name) { return FindObject(engine, name); }
  // Runs n frames.
  void Step(int n = 1) { StepFrames(engine, n); }
  // Runs frames until the runner is grounded (at most 100).
  void Land() {
    for (int i = 0; i < 100 && !mover->isGrounded; ++i)
      Step();
    ASSERT_TRUE(mover->isGrounded);
  }
  // Puts the model's controller into a state by name (takes one frame to enter).
  void EnterState(const std::string& state) {
    animator->SetTrigger("Go" + state);
    animator->Advance(0.0f);
    ASSERT_TRUE(animator->IsInState(state)) << animator->CurrentStateName();
  }
  // The number of whole frames in seconds of game time.
  int Frames(float seconds) const { return static_cast<int>(std::lround(seconds / dt)); }

  const float dt;  // seconds per frame
  Engine engine;
  SceneLoadOptions options;
  CharacterMover* mover = nullptr;  // the runner's, once a level is loaded
  Animator* animator = nullptr;     // the runner model's, once a level is loaded

 private:
  ErrorLines errorLines_;
  TempFolder folder_;

 protected:
  std::vector<std::string>& errors = errorLines_.lines;  // error log lines written during the test
};

}  // namespace lapdash::testing
