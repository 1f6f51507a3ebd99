// A headless engine with a fixed frame time, a fresh assets folder for controller files, a
// small rig to pose and a component that records the clip events it receives.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/anim/animator_system.h"
#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/reflect/kind_builder.h"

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

// Collects error log lines while it lives.
class ErrorLines {
 public:
  ErrorLines() {
    handle_ = AddLogSink([this](LogLevel level, std::string_view text) {
      if (level == LogLevel::Error) lines.emplace_back(text);
    });
  }
  ~ErrorLines() { RemoveLogSink(handle_); }
  ErrorLines(const ErrorLines&) = delete;
  ErrorLines& operator=(const ErrorLines&) = delete;
  std::vector<std::string> lines;

 private:
  int handle_ = 0;
};

// Frames of 0.1 s (exact in the engine's double clock, 0.1f per frame in deltaTime).
class AnimTest : public ::testing::Test {
 protected:
  static constexpr double kFrame = 0.1;

  void SetUp() override {
    RegisterAnimTestKinds();
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "lapdash_anim_" + std::to_string(getpid()) + "_" + test->test_suite_name() +
                       "_" + test->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    AnimatorSystem::Of(engine).SetAssetsDir(dir_.string());
    SetLogToStderr(false);
  }
  void TearDown() override {
    SetLogToStderr(true);
    std::filesystem::remove_all(dir_);
  }

  // Writes a controller file under the assets folder; answers its path under it.
  std::string Write(const std::string& path, const std::string& text) {
    const std::filesystem::path full = dir_ / path;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << text;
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
  void Frames(int count) {
    for (int i = 0; i < count; ++i)
      engine.Frame();
  }

  Engine engine{EngineSettings{kFrame}};
  SceneObject* model = nullptr;
  SceneObject* hips = nullptr;
  SceneObject* arm = nullptr;
  EventProbe* probe = nullptr;

 private:
  std::filesystem::path dir_;
};

}  // namespace lapdash::testing
