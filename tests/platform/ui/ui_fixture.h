// A headless engine with the UI kinds, scene files written to a fresh folder, a pointer and
// keyboard driven frame by frame, and a probe kind that records the operations buttons call.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/reflect/kind_builder.h"
#include "platform/scene/scene_loader.h"
#include "platform/ui/ui_register.h"
#include "platform/ui/ui_system.h"
#include "support/engine_test.h"
#include "support/temp_folder.h"

namespace lapdash::testing {

// Every operation a UiProbe received, as "object:Operation(argument)".
inline std::vector<std::string>& ProbeCalls() {
  static std::vector<std::string> calls;
  return calls;
}

// Records the operations called on it, with their arguments.
class UiProbe : public Component {
 public:
  void Ping() { Record("Ping", ""); }
  void TakeInt(int value) { Record("TakeInt", std::to_string(value)); }
  void TakeFloat(float value) { Record("TakeFloat", fmt::format("{}", value)); }
  void TakeText(const std::string& value) { Record("TakeText", value); }
  void TakeObject(SceneObject* value) { Record("TakeObject", value ? value->name : "null"); }

 private:
  void Record(const char* op, const std::string& arg) {
    ProbeCalls().push_back(GetObject().name + ":" + op + "(" + arg + ")");
  }
};

inline void RegisterUiTestKinds() {
  RegisterUiKinds();
  RegisterKind<UiProbe>("UiProbe")
      .Operation("Ping", &UiProbe::Ping)
      .Operation("TakeInt", &UiProbe::TakeInt)
      .Operation("TakeFloat", &UiProbe::TakeFloat)
      .Operation("TakeText", &UiProbe::TakeText)
      .Operation("TakeObject", &UiProbe::TakeObject);
}

// Input that the test queues: each frame runs the next queued step (or nothing).
class QueuedInput : public InputSource {
 public:
  std::deque<std::function<void(Input&)>> steps;
  void Poll(Input& input, double) override {
    if (steps.empty()) return;
    auto step = std::move(steps.front());
    steps.pop_front();
    step(input);
  }
};

// A headless engine at 1080x1920 and a folder of its own for scene files.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterUiTestKinds();
    ProbeCalls().clear();
    auto source = std::make_unique<QueuedInput>();
    input_ = source.get();
    engine.SetInputSource(std::move(source));
  }

  // Writes a scene file (the JSON text of its object list) and loads it; fails on an error.
  void LoadObjects(const std::string& objectsJson) {
    const std::string path = folder_.Write("scene.json", "{\"objects\": [" + objectsJson + "]}");
    SceneLoadOptions options;
    options.assetsDir = folder_.Dir();
    ASSERT_TRUE(LoadSceneChecked(engine, path, options));
  }

  // The object with this name, active or not.
  SceneObject& Object(const std::string& name) { return FindObject(engine, name); }

  // The first component of kind T on the named object.
  template <typename T>
  T& Get(const std::string& name) {
    T* found = FindComponent<T>(engine, name);
    EXPECT_NE(found, nullptr) << name << " has no such component";
    return *found;
  }

  // Runs one frame whose input is step.
  void Frame(std::function<void(Input&)> step = {}) {
    if (step)
      input_->steps.push_back(std::move(step));
    else
      input_->steps.push_back([](Input&) {});
    engine.Frame();
  }
  // A press at a window point: down and up in one frame.
  void Tap(float x, float y) {
    Frame([x, y](Input& in) {
      in.MovePointer(x, y);
      in.PressPointer();
      in.ReleasePointer();
    });
  }
  // Pointer down at one point in one frame, up at another in the next.
  void DownUp(float x0, float y0, float x1, float y1) {
    Frame([x0, y0](Input& in) {
      in.MovePointer(x0, y0);
      in.PressPointer();
    });
    Frame([x1, y1](Input& in) {
      in.MovePointer(x1, y1);
      in.ReleasePointer();
    });
  }
  // Typed text in one frame.
  void Type(const std::string& text) {
    Frame([text](Input& in) { in.TypeText(text); });
  }
  // A key pressed in one frame and released in the next.
  void Key(lapdash::Key key) {
    Frame([key](Input& in) { in.PressKey(key); });
    Frame([key](Input& in) { in.ReleaseKey(key); });
  }

  UiSystem& Ui() { return UiSystem::Of(engine); }

  Engine engine{EngineSettings{1.0 / 60.0}};

 private:
  TempFolder folder_{"ui"};
  QueuedInput* input_ = nullptr;
};

// A scene object entry with a UiRect and more components (JSON text of their entries).
inline std::string UiObject(int id, const std::string& name, int parent, const std::string& rect,
                            const std::string& components = "", bool active = true) {
  std::string entry = "{\"id\": " + std::to_string(id) + ", \"name\": \"" + name + "\"";
  if (parent) entry += ", \"parent\": " + std::to_string(parent);
  if (!active) entry += ", \"active\": false";
  entry += ", \"components\": [";
  if (!rect.empty()) entry += "{\"type\": \"UiRect\", \"fields\": {" + rect + "}}";
  if (!components.empty()) entry += std::string(rect.empty() ? "" : ", ") + components;
  entry += "]}";
  return entry;
}

// The canvas root entry.
inline std::string CanvasObject(int id, const std::string& fields = "") {
  return "{\"id\": " + std::to_string(id) +
         ", \"name\": \"Canvas\", \"components\": [{\"type\": \"Canvas\", \"fields\": {" + fields +
         "}}]}";
}

}  // namespace lapdash::testing
