// Component kinds with a field of every kind, and a fixture that writes scene and prefab files
// into a fresh folder.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/reflect/kind_builder.h"
#include "platform/scene/scene_loader.h"
#include "support/engine_test.h"
#include "support/temp_folder.h"

namespace lapdash::testing {

// Every creation call of every Probe, as "label:Call" (Awake also names its target).
inline std::vector<std::string>& SceneCalls() {
  static std::vector<std::string> calls;
  return calls;
}

enum class Mood { Calm, Angry };

// A component with a field of each kind scene files can set.
class Probe : public Component {
 public:
  std::string label = "p";
  bool flag = false;
  int count = 0;
  float speed = 0.0f;
  Vector3 offset;
  Color tint;
  Mood mood = Mood::Calm;
  Ref<SceneObject> target;
  Ref<Transform> anchor;
  Ref<Probe> partner;
  std::vector<int> steps;
  std::array<float, 2> range{};

  // Awake names the target, so tests see that references were set before creation calls.
  void Awake() override {
    SceneCalls().push_back(label + ":Awake:" + (target ? target->name : std::string("-")));
  }
  void OnEnable() override { SceneCalls().push_back(label + ":OnEnable"); }
};

// A second kind, for references of the wrong kind and overrides of a kind the root lacks.
class Marker : public Component {
 public:
  int value = 0;
};

inline void RegisterSceneTestKinds() {
  RegisterEnum<Mood>("Mood", {{"Calm", 0}, {"Angry", 1}});
  RegisterKind<Probe>("Probe")
      .Field("label", &Probe::label)
      .Field("flag", &Probe::flag)
      .Field("count", &Probe::count)
      .Field("speed", &Probe::speed)
      .Field("offset", &Probe::offset)
      .Field("tint", &Probe::tint)
      .Field("mood", &Probe::mood)
      .Field("target", &Probe::target)
      .Field("anchor", &Probe::anchor)
      .Field("partner", &Probe::partner)
      .Field("steps", &Probe::steps)
      .Field("range", &Probe::range);
  RegisterKind<Marker>("Marker").Field("value", &Marker::value);
}

// A headless engine and a folder of its own (the assets folder prefab paths are under).
class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterSceneTestKinds();
    SceneCalls().clear();
    options.assetsDir = folder_.Dir();
  }

  // Writes text to a file under the folder and returns its path.
  std::string Write(const std::string& name, const std::string& text) {
    return folder_.Write(name, text);
  }

  // The folder's path.
  std::string Dir() const { return folder_.Dir(); }

  // Loads a scene file into the engine; fails the test on an error.
  void Load(const std::string& path) { ASSERT_TRUE(LoadSceneChecked(engine, path, options)); }

  // The object with this name, active or not; fails the test when there is none.
  SceneObject& Object(const std::string& name) { return FindObject(engine, name); }

  Engine engine{EngineSettings{1.0 / 60.0}};
  SceneLoadOptions options;

 private:
  TempFolder folder_{"scene"};
};

}  // namespace lapdash::testing
