// A headless engine with a fixed frame time, a fresh assets folder for controller files, a
// small rig to pose and a component that records the clip events it receives.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/anim/animator_system.h"
#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/reflect/kind_builder.h"
#include "support/engine_test.h"
#include "support/error_lines.h"
#include "support/temp_folder.h"

namespace lapdash::testing {

// Receives clip events and records them as "Name" or "Name:argument".
class EventProbe : public Component {
 public:
  std::vector<std::string> calls;
  void Ping() { calls.push_back("Ping"); }
  void Count(int n) { calls.push_back("Count:" + std::to_string(n)); }
  void Amount(float f) { calls.push_back("Amount:" + std::to_string(f)); }
  void Say(const std::string& text) { calls.push_back("Say:" + text); }
};

inline void RegisterAnimTestKinds() {
  RegisterKind<EventProbe>("EventProbe")
      .Operation("Ping", &EventProbe::Ping)
      .Operation("Count", &EventProbe::Count)
      .Operation("Amount", &EventProbe::Amount)
      .Operation("Say", &EventProbe::Say);
}

// Frames of 0.1 s (exact in the engine's double clock, 0.1f per frame in deltaTime).
class AnimTest : public ::testing::Test {
 protected:
  static constexpr double kFrame = 0.1;

  void SetUp() override {
    RegisterAnimTestKinds();
    AnimatorSystem::Of(engine).SetAssetsDir(folder_.Dir());
    SetLogToStderr(false);
  }
  void TearDown() override { SetLogToStderr(true); }

  // Writes a controller file under the assets folder; answers its path under it.
  std::string Write(const std::string& path, const std::string& text) {
    folder_.Write(path, text);
    return path;
  }

  // A root "Model" with "Hips" and "Hips/Arm", an EventProbe, and an Animator on controller.
  Animator& MakeModel(const std::string& controller) {
    model = &engine.CreateObject("Model");
    hips = &engine.CreateObject("Hips", &model->GetTransform());
    arm = &engine.CreateObject("Arm", &hips->GetTransform());
    probe = model->AddComponent<EventProbe>();
    Animator* animator = model->AddComponent<Animator>();
    animator->controller = controller;
    return *animator;
  }

  // Runs frames.
  void Frames(int count) { StepFrames(engine, count); }

  Engine engine{EngineSettings{kFrame}};
  SceneObject* model = nullptr;
  SceneObject* hips = nullptr;
  SceneObject* arm = nullptr;
  EventProbe* probe = nullptr;

 private:
  TempFolder folder_{"anim"};
};

}  // namespace lapdash::testing
