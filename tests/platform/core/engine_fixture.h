// A headless engine stepping fixed 1/60 s frames, and a component that records its calls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/reflect/kind_builder.h"

namespace lapdash::testing {

// Every lifecycle call of every Recorder, as "name:Call".
inline std::vector<std::string>& CallLog() {
  static std::vector<std::string> log;
  return log;
}

// Writes each lifecycle call it gets into CallLog().
class Recorder : public Component {
 public:
  std::string label = "r";
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void OnApplicationQuit() override { Note("OnApplicationQuit"); }
  void Ping() { Note("Ping"); }
  void Note(const std::string& call) { CallLog().push_back(label + ":" + call); }
};

inline void RegisterTestKinds() {
  RegisterKind<Recorder>("Recorder")
      .Field("label", &Recorder::label)
      .Operation("Ping", &Recorder::Ping);
}

class EngineTest : public ::testing::Test {
 protected:
  static constexpr double kFrame = 1.0 / 60.0;

  void SetUp() override {
    RegisterTestKinds();
    CallLog().clear();
  }

  // Steps n frames.
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i)
      engine.Frame();
  }

  // An active object with a Recorder labelled label.
  Recorder& AddRecorder(const std::string& label, Transform* parent = nullptr) {
    SceneObject& object = engine.CreateObject(label, parent);
    engine.BeginBuildBatch();
    auto* recorder = object.AddComponent<Recorder>();
    recorder->label = label;
    engine.EndBuildBatch();
    return *recorder;
  }

  Engine engine{EngineSettings{kFrame}};
};

}  // namespace lapdash::testing
