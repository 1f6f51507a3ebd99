// The runner model prefab and its controllers as the game ships them: every trigger of the game
// reaches a state, the state names the game tests exist, the events reach the operations the
// runner components offer, the poses stand on the ground, and the kit colour paints the kit.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "anim_fixture.h"
#include "platform/anim/anim_controller.h"
#include "platform/anim/anim_register.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_register.h"
#include "platform/scene/engine_kinds.h"
#include "platform/scene/prefab.h"
#include "platform/scene/scene_loader.h"
#include "runner/runner_look.h"

namespace lapdash::testing {
namespace {

// These tests hang the runner prefab under a plain parent object, point its Animator at a
// controller file and step the engine frame by frame while setting triggers. Clip events are
// counted by a receiver component on the parent, poses are measured from the mesh boxes, and log
// errors are collected for checking at the end. Wear fills the model, animator and receiver that
// the helpers and tests use, so it comes before any trigger or measurement.
const std::string kAssets = LAPDASH_SOURCE_DIR "/assets";

// Stands in for the player's and the AI runners' components: the operations they offer to
// clips, counted by name.
class ClipReceiver : public Component {
 public:
  // Indexing this map creates a missing name with a count of zero. Checks that a name was never
  // called therefore use count(), and size() gives the number of different names seen.
  std::map<std::string, int> calls;
  void SetRunningAnimation() { ++calls["SetRunningAnimation"]; }
  void FreezeAnimationSpeed() { ++calls["FreezeAnimationSpeed"]; }
  void CheckGround() { ++calls["CheckGround"]; }
  void DelayedSliding() { ++calls["DelayedSliding"]; }
  void JumpOnEndOfDelayTime(float) { ++calls["JumpOnEndOfDelayTime"]; }
};
// The two types add nothing to the counters. They are separate so that each can be registered as
// its own kind with its own set of operations, while the fixture holds either through the base
// class.
class PlayerReceiver : public ClipReceiver {};
class AiReceiver : public ClipReceiver {};

void RegisterReceivers() {
  RegisterKind<PlayerReceiver>("TestPlayerClipReceiver")
      .Operation("SetRunningAnimation", &PlayerReceiver::SetRunningAnimation)
      .Operation("FreezeAnimationSpeed", &PlayerReceiver::FreezeAnimationSpeed)
      .Operation("CheckGround", &PlayerReceiver::CheckGround)
      .Operation("DelayedSliding", &PlayerReceiver::DelayedSliding);
  RegisterKind<AiReceiver>("TestAiClipReceiver")
      .Operation("FreezeAnimationSpeed", &AiReceiver::FreezeAnimationSpeed)
      .Operation("JumpOnEndOfDelayTime", &AiReceiver::JumpOnEndOfDelayTime);
}

// The game's triggers and the state each one leads to.
const std::vector<std::pair<std::string, std::string>> kTriggerStates = {
    {"Running", "Kosma"},       {"Jumping", "Jumping"},   {"Swining", "Swimming"},
    {"HipHopDance", "Dancing"}, {"Defeated", "Defeated"}, {"Roll", "Rolling"},
    {"Slide", "Sliding"},       {"Hold", "HoldRope"},     {"Hang", "Hanging"},
    {"Falling", "Yenifalling"}};

class RunnerModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterEngineKinds();
    RegisterRenderKinds();
    RegisterAnimKinds();
    RegisterRunnerLookKind();
    RegisterReceivers();
    // The prefab library and the animator system each resolve relative names such as
    // "anim/runner.json" against their own assets folder, so both have to be told.
    engine.GetOrAddSystem<PrefabLibrary>().SetAssetsDir(kAssets);
    AnimatorSystem::Of(engine).SetAssetsDir(kAssets);
    SetLogToStderr(false);
  }
  // The switch outlives the fixture object, so it is put back here for the tests that run next.
  void TearDown() override { SetLogToStderr(true); }

  // A runner object wearing the model, with the receiver of kind R.
  template <typename R>
  SceneObject& Wear(const std::string& controller) {
    SceneObject& runner = engine.CreateObject("Runner");
    // The receiver sits on the parent and not on the model, which is where the clip events of the
    // model's Animator are expected to arrive. A second call in one test builds another runner and
    // moves the three pointers to it; the first runner stays in the scene.
    receiver = runner.AddComponent<R>();
    model = InstantiatePrefab(engine, "prefabs/runner/runner_model", &runner.GetTransform());
    EXPECT_NE(model, nullptr);
    animator = model->GetComponent<Animator>();
    animator->controller = controller;
    return runner;
  }

  // The lowest point of the model's meshes, in model space (each mesh's box corners).
  float Lowest(std::string* part = nullptr) const {
    // This start value is also what comes back when no mesh is found.
    float lowest = 1e9f;
    std::vector<Transform*> stack{&model->GetTransform()};
    while (!stack.empty()) {
      Transform* t = stack.back();
      stack.pop_back();
      for (Transform* child : t->Children())
        stack.push_back(child);
      const auto* mesh = t->GetObject().GetComponent<MeshRenderer>();
      if (!mesh) continue;
      // The factor is in the mesh's own space; TransformPoint applies the scale of the part
      // afterwards.
      const float ySize = mesh->mesh == MeshKind::Capsule ? 1.0f : 0.5f;  // half height at scale 1
      for (int corner = 0; corner < 8; ++corner) {
        // The three low bits of corner choose the signs of x, y and z. Corner 5, binary 101, gives
        // x = 0.5, y = -ySize and z = 0.5.
        const Vector3 local{corner & 1 ? 0.5f : -0.5f, corner & 2 ? ySize : -ySize,
                            corner & 4 ? 0.5f : -0.5f};
        const Vector3 world = t->TransformPoint(local);
        // Going to world space and back into the model's space keeps the result independent of
        // where the runner stands.
        const float y = model->GetTransform().InverseTransformPoint(world).y;
        // The name has to be taken before lowest is updated, because afterwards y can no longer be
        // smaller. The parent's name is included since many meshes are simply called Mesh.
        if (y < lowest && part) *part = t->Parent()->GetObject().name + "/" + t->GetObject().name;
        lowest = std::min(lowest, y);
      }
    }
    return lowest;
  }

  void Frames(int count) {
    for (int i = 0; i < count; ++i)
      engine.Frame();
  }

  // A frame lasts 1/60 s, so Frames(30) is half a second and Frames(90) a second and a half.
  Engine engine{EngineSettings{1.0 / 60.0}};
  ErrorLines errors;
  SceneObject* model = nullptr;
  Animator* animator = nullptr;
  ClipReceiver* receiver = nullptr;
};

TEST_F(RunnerModelTest, EveryTriggerReachesItsStateAndTheTestedNamesExist) {
  Wear<PlayerReceiver>("anim/runner.json");
  ASSERT_TRUE(animator->IsReady());
  EXPECT_EQ(animator->CurrentStateName(), "Kosma") << "starts running";
  for (const auto& [trigger, state] : kTriggerStates) {
    // From the running loop, and from the state the previous trigger led to.
    for (bool fromRun : {true, false}) {
      if (fromRun) {
        animator->SetTrigger("Running");
        Frames(30);
        ASSERT_EQ(animator->CurrentStateName(), "Kosma");
      }
      // On the second pass the animator is still in the state this same trigger reached 30 frames
      // earlier, so Jumping, for example, is fired from within Jumping and must end there again.
      animator->SetTrigger(trigger);
      Frames(30);  // every blend is shorter than half a second
      EXPECT_EQ(animator->CurrentStateName(), state) << trigger << (fromRun ? " from Kosma" : "");
      // Taking a transition has to use the trigger up; one left set could fire again later.
      EXPECT_FALSE(animator->IsTriggerSet(trigger)) << trigger;
    }
  }
  const auto controller = AnimatorSystem::Of(engine).Controller("anim/runner.json");
  for (const char* name : {"Kosma", "Jumping", "HoldRope", "Yenifalling", "Sliding"}) {
    EXPECT_NE(controller->StateIndex(name), -1) << name;
  }
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(errors.lines.empty()) << errors.lines.front();
}

TEST_F(RunnerModelTest, JumpEndsInTheRunningLoopAndReplaysOnItsTrigger) {
  Wear<PlayerReceiver>("anim/runner.json");
  animator->SetTrigger("Jumping");
  Frames(20);
  ASSERT_EQ(animator->CurrentStateName(), "Jumping");
  const float before = animator->CurrentNormalizedTime();
  animator->SetTrigger("Jumping");
  Frames(5);
  // Without a restart the time would have grown from 20 to 25 frames' worth. Five frames into a
  // replay it has to be below the value taken at 20.
  EXPECT_LT(animator->CurrentNormalizedTime(), before) << "replayed";
  // No trigger is set here: the jump has to find its own way back to the loop.
  Frames(60);
  EXPECT_EQ(animator->CurrentStateName(), "Kosma");
}

// The clip events reach the operations the runner components offer, and nothing else.
TEST_F(RunnerModelTest, PlayerAndAiEventsHaveReceivers) {
  struct Case {
    const char* controller;
    bool ai;
  };
  for (const Case& c : {Case{"anim/runner.json", false}, Case{"anim/runner_ai.json", true}}) {
    if (c.ai) {
      Wear<AiReceiver>(c.controller);
    } else {
      Wear<PlayerReceiver>(c.controller);
    }
    Frames(40);  // the running loop
    for (const auto& [trigger, state] : kTriggerStates) {
      animator->SetTrigger(trigger);
      // At 1.5 s per trigger the clips get past their events, including the freeze about 0.3 s
      // into the AI's slide.
      Frames(90);
      animator->SetSpeed(1.0f);  // a freezing event must not hold up the next state
    }
    EXPECT_TRUE(errors.lines.empty()) << c.controller << ": " << errors.lines.front();
    if (c.ai) {
      EXPECT_EQ(receiver->calls["FreezeAnimationSpeed"], 1) << "the slide's held pose";
      // The line above has already created the FreezeAnimationSpeed entry if it was missing, so a
      // size of one means that no other operation was called.
      EXPECT_EQ(receiver->calls.size(), 1u);
    } else {
      EXPECT_GT(receiver->calls["CheckGround"], 2) << "footfalls of the running loop";
      EXPECT_GT(receiver->calls["SetRunningAnimation"], 0) << "the end of a roll";
      // The player's receiver does offer this operation and DelayedSliding, so their absence shows
      // that the player's clips never ask for them.
      EXPECT_EQ(receiver->calls.count("FreezeAnimationSpeed"), 0u);
      EXPECT_EQ(receiver->calls.count("DelayedSliding"), 0u);
    }
  }
}

TEST_F(RunnerModelTest, AiSlideFreezesAtItsHeldPose) {
  Wear<AiReceiver>("anim/runner_ai.json");
  // As the AI runner's FreezeAnimationSpeed does.
  class Freezer : public Component {
   public:
    void Freeze() {
      // GetChild(0) is the model, as Wear puts nothing else under the runner.
      GetObject().GetTransform().GetChild(0)->GetObject().GetComponent<Animator>()->SetSpeed(0);
    }
  };
  RegisterKind<Freezer>("TestFreezer").Operation("FreezeAnimationSpeed", &Freezer::Freeze);
  // The counting receiver offers FreezeAnimationSpeed too, so it is removed to leave Freezer as
  // the one that answers. The receiver pointer must not be used after this.
  engine.Destroy(*receiver);
  model->GetTransform().Parent()->GetObject().AddComponent<Freezer>();
  animator->SetTrigger("Slide");
  Frames(60);
  EXPECT_EQ(animator->CurrentStateName(), "Sliding");
  EXPECT_EQ(animator->GetSpeed(), 0.0f);
  // Normalized time multiplied by the state's length gives seconds. The tolerance of 0.02 s is
  // slightly more than one frame, the precision with which an event can stop the clip.
  EXPECT_NEAR(animator->CurrentNormalizedTime() * animator->CurrentStateLength(), 0.3f, 0.02f);
  EXPECT_LT(Lowest(), -0.9f) << "down on the ramp";
}

TEST_F(RunnerModelTest, PosesKeepToTheGround) {
  // Ground states touch the ground (the feet at -1, the mover's bottom) and none sinks in.
  const std::map<std::string, bool> grounded = {
      {"Running", true},  {"HipHopDance", true}, {"Defeated", true}, {"Slide", true},
      {"Jumping", false}, {"Falling", false},    {"Hold", false},    {"Hang", false},
      {"Roll", true},     {"Swining", false}};
  Wear<PlayerReceiver>("anim/runner.json");
  EXPECT_NEAR(Lowest(), -1.0f, 0.02f) << "the rest pose stands on the mover's bottom";
  for (const auto& [trigger, touches] : grounded) {
    animator->SetTrigger(trigger);
    // Half a second lets the blend from the previous pose finish before measuring starts. The map
    // is walked in alphabetical order and the runner does not return to running in between.
    Frames(30);
    float lowest = 1e9f;
    std::string part;
    for (int i = 0; i < 90; ++i) {
      // Every frame is measured, because a foot may dip or touch for only a moment. The lower
      // bound holds for airborne states too; only the touching check is limited to grounded ones.
      Frames(1);
      std::string p;
      const float y = Lowest(&p);
      if (y < lowest) part = p;
      lowest = std::min(lowest, y);
    }
    EXPECT_GT(lowest, -1.08f) << trigger << ": " << part << " sinks into the ground";
    if (touches) {
      EXPECT_LT(lowest, -0.9f) << trigger << " never touches the ground";
    }
  }
}

TEST_F(RunnerModelTest, PrefabIsAboutOnePointEightTallAndTheLookPaintsTheKit) {
  Wear<PlayerReceiver>("anim/runner.json");
  ASSERT_NE(model, nullptr);
  auto* look = model->GetComponent<RunnerLook>();
  ASSERT_NE(look, nullptr);
  look->SetColor({1, 0, 0, 1});
  const Transform& root = model->GetTransform();
  auto meshAt = [&](const char* path) {
    Transform* t = root.Find(path);
    EXPECT_NE(t, nullptr) << path;
    // A missing path and a missing renderer both give null, so each caller asserts on the result
    // before reading the colour.
    return t ? t->GetObject().GetComponent<MeshRenderer>() : nullptr;
  };
  for (const char* kit : {"Hips/Torso/Mesh", "Hips/Torso/LeftUpperArm/Mesh",
                          "Hips/RightUpperLeg/RightLowerLeg/Mesh", "Hips/Mesh"}) {
    ASSERT_NE(meshAt(kit), nullptr);
    EXPECT_EQ(meshAt(kit)->color.r, 1.0f) << kit;
    EXPECT_EQ(meshAt(kit)->color.g, 0.0f) << kit;
  }
  for (const char* skin : {"Hips/Torso/Head/Mesh", "Hips/Torso/LeftUpperArm/LeftLowerArm/Mesh"}) {
    ASSERT_NE(meshAt(skin), nullptr);
    // The kit was painted pure red, so a skin part painted by mistake would have a green of 0.
    EXPECT_GT(meshAt(skin)->color.g, 0.5f) << skin << " keeps its skin colour";
  }
  const Transform* head = root.Find("Hips/Torso/Head/Mesh");
  // The head mesh reaches 0.5 above its centre at scale 1, the same half height Lowest uses. With
  // the soles near -1, a height of 1.8 puts this point near 0.8.
  const float top = root.InverseTransformPoint(head->TransformPoint({0, 0.5f, 0})).y;
  EXPECT_NEAR(top - Lowest(), 1.8f, 0.06f);
  EXPECT_TRUE(errors.lines.empty()) << errors.lines.front();
}

TEST_F(RunnerModelTest, LookOnAnObjectWithoutKitPartsLogsOneLine) {
  SceneObject& bare = engine.CreateObject("Bare");
  bare.AddComponent<RunnerLook>();
  // No frame has run, so the line must come from adding the component itself.
  ASSERT_EQ(errors.lines.size(), 1u);
  EXPECT_NE(errors.lines[0].find("'Bare'"), std::string::npos) << errors.lines[0];
}

}  // namespace
}  // namespace lapdash::testing
