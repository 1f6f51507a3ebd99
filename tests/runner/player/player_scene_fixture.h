// A headless engine with the runner kinds registered, a scripted tap source and a small level
// around the player's runner: a long floor, the runner on it facing +x, its model with a
// controller whose runner triggers have no transitions (so each one set stays readable) and
// whose states are entered through test-only "Go..." triggers.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "platform/anim/anim_register.h"
#include "platform/anim/animator.h"
#include "platform/anim/animator_system.h"
#include "platform/core/engine.h"
#include "platform/physics/character_mover.h"
#include "platform/render/render_register.h"
#include "platform/scene/engine_kinds.h"
#include "platform/scene/scene_loader.h"
#include "runner/player_controller.h"
#include "runner/runner_register.h"
#include "runner/runner_triggers.h"
#include "support/engine_test.h"
#include "support/error_lines.h"
#include "support/frame_times.h"
#include "support/runner_scene_test.h"
#include "support/temp_folder.h"

namespace lapdash::testing {

// Presses Space or the pointer in the next polled frame only, with the pointer at (x, y).
class TestTaps : public InputSource {
 public:
  bool space = false;    // press Space in the next frame
  bool pointer = false;  // press the pointer in the next frame
  float x = 0, y = 0;    // where the pointer is, window pixels from the top-left corner
  void Poll(Input& input, double) override {
    if (heldSpace_) input.ReleaseKey(Key::Space);
    if (heldPointer_) input.ReleasePointer();
    heldSpace_ = space;
    heldPointer_ = pointer;
    input.MovePointer(x, y);
    if (space) input.PressKey(Key::Space);
    if (pointer) input.PressPointer();
    space = pointer = false;
  }

 private:
  bool heldSpace_ = false;
  bool heldPointer_ = false;
};

class PlayerSceneTest : public RunnerSceneTest {
 protected:
  // frameSeconds: the engine's frame time; 0.02 gives one physics step per frame.
  explicit PlayerSceneTest(float frameSeconds = 0.02f) : RunnerSceneTest(frameSeconds, "player") {}

  void SetUp() override {
    RunnerSceneTest::SetUp();
    RegisterRunnerKinds();
    auto source = std::make_unique<TestTaps>();
    taps = source.get();
    engine.SetInputSource(std::move(source));
  }

  // Loads a scene of the floor (top at y = 0, x from -100 to 100 unless floor is false), the
  // runner at start facing along yaw, and the extra object entries (ids from 20 up; the runner
  // is id 1, its model id 2). playerFields are extra PlayerController fields.
  void LoadLevel(const std::string& extraObjects = "", Vector3 start = {0, 1.1f, 0}, float yaw = 90,
                 bool floor = true, const std::string& playerFields = "") {
    std::string text = R"({"id": 1, "name": "Player", "tag": "Player", "position": [)" +
                       Num(start.x) + "," + Num(start.y) + "," + Num(start.z) +
                       R"(], "rotation": [0, )" + Num(yaw) +
                       R"(, 0], "components": [
      {"type": "CharacterMover", "fields": {"height": 2, "radius": 0.5}},
      {"type": "PlayerController", "fields": {"newAnimator": 2, "playerDummy": 2)" +
                       (playerFields.empty() ? "" : ", " + playerFields) + R"(}}]},
      {"id": 2, "name": "Model", "parent": 1, "components": [
        {"type": "Animator", "fields": {"controller": "player_states.json"}},
        {"type": "MeshRenderer", "fields": {"mesh": "Capsule"}}]},
      {"id": 3, "name": "ModelHead", "parent": 2, "position": [0, 0.8, 0], "components": [
        {"type": "MeshRenderer", "fields": {"mesh": "Sphere"}}]})";
    ASSERT_TRUE(LoadLevelText(text, floor, extraObjects));
    player = Find("Player").GetComponent<PlayerController>();
    mover = Find("Player").GetComponent<CharacterMover>();
    animator = Find("Model").GetComponent<Animator>();
    ASSERT_NE(player, nullptr);
  }

  // Runs one frame with a Space tap.
  void TapFrame() {
    taps->space = true;
    Step();
  }
  // Runs one frame with a pointer tap.
  void PointerFrame() {
    taps->pointer = true;
    Step();
  }
  // Puts the model's controller into a state by name before the next frame's step (takes one
  // frame to enter; the runner triggers the frame sets are cleared).
  void EnterState(const std::string& state) {
    RunnerSceneTest::EnterState(state);
    Triggers();
  }
  // The runner triggers set since the last call, which clears them.
  std::vector<std::string> Triggers() { return TakeRunnerTriggers(*animator); }
  // How often trigger was set in the frames run by step, counted frame by frame.
  int CountTrigger(const std::string& trigger, int frames) {
    int count = 0;
    for (int i = 0; i < frames; ++i) {
      Step();
      for (const std::string& t : Triggers())
        count += t == trigger;
    }
    return count;
  }
  Vector3 Position() { return player->GetTransform().Position(); }
  float Yaw() { return player->GetTransform().EulerAngles().y; }

  TestTaps* taps = nullptr;
  PlayerController* player = nullptr;
};

// A table of cases run at every frame time of kFrameTimes (support/frame_times.h) on the
// player's scene or a fixture made from it that takes the frame time.
template <typename Case, typename Base = PlayerSceneTest>
using AtFrameTimes = AtFrameTimesOf<Case, Base>;

// One test run at every frame time of kFrameTimes.
class AtFrameTime : public PlayerSceneTest, public ::testing::WithParamInterface<float> {
 protected:
  AtFrameTime() : PlayerSceneTest(GetParam()) {}

 public:
  static std::string Name(const ::testing::TestParamInfo<float>& info) {
    return FpsName(info.param);
  }
};

}  // namespace lapdash::testing
