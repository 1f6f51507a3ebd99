// A headless engine with the runner and AI kinds registered and a small level around one AI
// runner: a long floor, the runner on it facing +x with its mover, AIController,
// CharacterAnimations and running dust, and its model (two renderers, a controller whose states
// are entered through test-only "Go..." triggers, as for the player's runner).
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/ai_controller.h"
#include "ai/ai_register.h"
#include "platform/anim/anim_register.h"
#include "platform/anim/animator.h"
#include "platform/anim/animator_system.h"
#include "platform/core/engine.h"
#include "platform/physics/character_mover.h"
#include "platform/render/render_register.h"
#include "platform/scene/engine_kinds.h"
#include "platform/scene/scene_loader.h"
#include "runner/character_animations.h"
#include "support/engine_test.h"
#include "support/error_lines.h"
#include "support/frame_times.h"
#include "support/runner_scene_test.h"
#include "support/temp_folder.h"

namespace lapdash::testing {

// A box collider centred at (x, y, 0): a trigger volume when trigger, else solid. extra: more
// object entries ("parent", "layer", "rotation", ...), each followed by a comma.
inline std::string Box(int id, const std::string& name, const std::string& tag, float x, float y,
                       Vector3 size, bool trigger, const std::string& components = "",
                       const std::string& extra = "") {
  return R"({"id": )" + std::to_string(id) + R"(, "name": ")" + name + R"(", "tag": ")" + tag +
         R"(", )" + extra + R"( "position": [)" + Num(x) + ", " + Num(y) + R"(, 0], "components": [
           {"type": "BoxCollider", "fields": {"size": [)" +
         Num(size.x) + ", " + Num(size.y) + ", " + Num(size.z) + R"(], "isTrigger": )" +
         (trigger ? "true" : "false") + "}}" + (components.empty() ? "" : ", " + components) + "]}";
}

class AiSceneTest : public RunnerSceneTest {
 protected:
  explicit AiSceneTest(float frameSeconds = 0.02f) : RunnerSceneTest(frameSeconds, "ai") {}

  void SetUp() override {
    RunnerSceneTest::SetUp();
    RegisterAiKinds();
  }

  // Loads a scene of the floor (top at y = 0, x from -100 to 100 unless floor is false), the AI
  // runner "AI" at start facing along yaw, and the extra object entries (ids from 20 up; the
  // runner is id 1, its model id 2, its dust id 5). aiFields are extra AIController fields;
  // aiComponents replaces the runner's components (for malformed runners). Runs the first
  // frame, in which the runner starts.
  void LoadLevel(const std::string& extraObjects = "", Vector3 start = {0, 1.1f, 0}, float yaw = 90,
                 bool floor = true, const std::string& aiFields = "",
                 const std::string& aiComponents = "") {
    std::string text = R"({"id": 1, "name": "AI", "tag": "AIEnemy", "position": [)" + Num(start.x) +
                       "," + Num(start.y) + "," + Num(start.z) + R"(], "rotation": [0, )" +
                       Num(yaw) + R"(, 0], "components": [)" +
                       (aiComponents.empty()
                            ? R"({"type": "CharacterMover", "fields": {"height": 2, "radius": 0.5}},
      {"type": "AIController", "fields": {"runEffect": 5)" +
                                  (aiFields.empty() ? "" : ", " + aiFields) + R"(}},
      {"type": "CharacterAnimations", "fields": {"thisAnimator": 2}})"
                            : aiComponents) +
                       R"(]},
      {"id": 2, "name": "Model", "parent": 1, "components": [
        {"type": "Animator", "fields": {"controller": "player_states.json"}},
        {"type": "MeshRenderer", "fields": {"mesh": "Capsule"}}]},
      {"id": 3, "name": "ModelHead", "parent": 2, "position": [0, 0.8, 0], "components": [
        {"type": "MeshRenderer", "fields": {"mesh": "Sphere"}}]},
      {"id": 5, "name": "RunDust", "parent": 1, "position": [0, -0.95, 0], "components": [
        {"type": "ParticleEffect", "fields": {"rate": 10}}]})";
    ASSERT_TRUE(LoadLevelText(text, floor, extraObjects));
    ai = Find("AI").GetComponent<AIController>();
    mover = Find("AI").GetComponent<CharacterMover>();
    states = Find("AI").GetComponent<CharacterAnimations>();
    animator = Find("Model").GetComponent<Animator>();
    ASSERT_NE(ai, nullptr);
    Step();
  }

  Vector3 Position() { return ai->GetTransform().Position(); }
  float Yaw() { return ai->GetTransform().EulerAngles().y; }
  AnimationState State() const { return states->currentState; }
  // Moves the runner to p at once (and its mover with it).
  void Place(Vector3 p) { ai->GetTransform().SetPosition(p); }

  AIController* ai = nullptr;
  CharacterAnimations* states = nullptr;
};

// A table of cases run at every frame time of kFrameTimes on the AI runner's scene.
template <typename Case>
using AiAtFrameTimes = AtFrameTimesOf<Case, AiSceneTest>;

}  // namespace lapdash::testing
