// CharacterAnimations on a real Animator: requests collapse to one trigger per physics step,
// the delayed request replays a jump, and the class-wide instance is the last one created.
#include "runner/character_animations.h"

#include <ostream>
#include <string>
#include <vector>

#include "platform/reflect/kind_builder.h"
#include "runner/animation_state.h"
#include "runner/pieces/runner_scene_fixture.h"

namespace lapdash::testing {
namespace {

using Triggers = std::vector<std::string>;

// Stands in for an AI runner: the component that starts the delayed request on itself.
class RequestStarter : public Component {};

// One runner model: an Animator that records triggers and CharacterAnimations next to it.
std::string RunnerScene(const std::string& previousState = "Running") {
  return R"({"objects": [
    {"id": 1, "name": "Runner", "components": [
      {"type": "Animator", "fields": {"controller": "anim/recorder.json"}},
      {"type": "CharacterAnimations", "fields": {"previousState": ")" +
         previousState + R"("}},
      {"type": "RequestStarter"}]}
  ]})";
}

class CharacterAnimationsTest : public RunnerSceneTest {
 protected:
  void SetUp() override {
    RunnerSceneTest::SetUp();
    RegisterKind<RequestStarter>("RequestStarter");
    Write("anim/recorder.json", kTriggerRecorderController);
  }

  // Loads the runner and runs the frames up to and including its first physics step.
  void StartRunner(const std::string& previousState = "Running") {
    LoadScene(RunnerScene(previousState));
    anim = Get<CharacterAnimations>("Runner");
    animator = Get<Animator>("Runner");
    ASSERT_TRUE(anim && animator);
    Step();  // the start frame: Start requests None
    ASSERT_EQ(anim->currentState, AnimationState::None);
    ASSERT_EQ(anim->thisAnimator, animator);
    Step();  // the first physics step of the started component
  }

  // Requests each state in turn, then runs one frame (one physics step); the triggers it set.
  Triggers RequestAndStep(const std::vector<AnimationState>& requests) {
    for (AnimationState s : requests)
      anim->currentState = s;
    Step();
    return TakeTriggers(*animator);
  }

  CharacterAnimations* anim = nullptr;
  Animator* animator = nullptr;
};

TEST_F(CharacterAnimationsTest, FirstStepAppliesNoneAsRunning) {
  StartRunner();
  EXPECT_EQ(TakeTriggers(*animator), Triggers{"Running"});
  EXPECT_EQ(anim->previousState, AnimationState::None);
  // Nothing new requested: nothing more is set.
  EXPECT_EQ(RequestAndStep({}), Triggers{});
}

TEST_F(CharacterAnimationsTest, SceneThatStartsFromNoneSetsNothingAtFirst) {
  StartRunner("None");
  EXPECT_EQ(TakeTriggers(*animator), Triggers{});
}

// One row: the requests written before each physics step and the triggers each step sets.
struct CollapseCase {
  const char* name;
  std::vector<std::vector<AnimationState>> requestsPerStep;
  std::vector<Triggers> triggersPerStep;
};
void PrintTo(const CollapseCase& c, std::ostream* os) {
  *os << c.name;
}

class TriggerCollapsingTest : public CharacterAnimationsTest,
                              public ::testing::WithParamInterface<CollapseCase> {};

TEST_P(TriggerCollapsingTest, SetsOneTriggerPerChangeAtTheStep) {
  StartRunner();
  TakeTriggers(*animator);  // the start-up "Running"
  const CollapseCase& c = GetParam();
  ASSERT_EQ(c.requestsPerStep.size(), c.triggersPerStep.size());
  for (std::size_t i = 0; i < c.requestsPerStep.size(); ++i) {
    EXPECT_EQ(RequestAndStep(c.requestsPerStep[i]), c.triggersPerStep[i]) << "step " << i;
  }
}

using S = AnimationState;
INSTANTIATE_TEST_SUITE_P(Requests, TriggerCollapsingTest,
                         ::testing::Values(CollapseCase{"SameStateTwiceSetsItsTriggerOnce",
                                                        {{S::Jumping}, {S::Jumping}, {}},
                                                        {{"Jumping"}, {}, {}}},
                                           CollapseCase{"TwoWritesBeforeOneStepSetOnlyTheLast",
                                                        {{S::Slide, S::Hold}},
                                                        {{"Hold"}}},
                                           CollapseCase{
                                               "JumpingThenRunningBeforeTheStepSetsNothing",
                                               {{S::Running}, {S::Jumping, S::Running}},
                                               {{"Running"}, {}}},
                                           CollapseCase{"NoneAfterRunningSetsRunningAgain",
                                                        {{S::Running}, {S::None}, {S::Running}},
                                                        {{"Running"}, {"Running"}, {"Running"}}},
                                           CollapseCase{"EachChangeSetsItsOwnTrigger",
                                                        {{S::Jumping}, {S::Falling}, {S::Running}},
                                                        {{"Jumping"}, {"Falling"}, {"Running"}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// One row of the state table: the state and the trigger its change sets.
struct TriggerCase {
  AnimationState state;
  const char* trigger;
};
void PrintTo(const TriggerCase& c, std::ostream* os) {
  *os << static_cast<int>(c.state) << " -> " << c.trigger;
}

class StateTriggerTableTest : public CharacterAnimationsTest,
                              public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(StateTriggerTableTest, StateSetsItsTrigger) {
  EXPECT_EQ(TriggerOf(GetParam().state), GetParam().trigger);
  StartRunner();
  TakeTriggers(*animator);
  // From Falling (or from Running for Falling itself), so that every row is a change.
  const S from = GetParam().state == S::Falling ? S::Running : S::Falling;
  RequestAndStep({from});
  EXPECT_EQ(RequestAndStep({GetParam().state}), Triggers{GetParam().trigger});
}

INSTANTIATE_TEST_SUITE_P(
    Table, StateTriggerTableTest,
    ::testing::Values(TriggerCase{S::Running, "Running"}, TriggerCase{S::Jumping, "Jumping"},
                      TriggerCase{S::Swinning, "Swining"}, TriggerCase{S::Win, "HipHopDance"},
                      TriggerCase{S::Defeated, "Defeated"}, TriggerCase{S::Roll, "Roll"},
                      TriggerCase{S::Slide, "Slide"}, TriggerCase{S::Hold, "Hold"},
                      TriggerCase{S::Clamp, "Hang"}, TriggerCase{S::Falling, "Falling"},
                      TriggerCase{S::None, "Running"}, TriggerCase{static_cast<S>(11), "Running"},
                      TriggerCase{static_cast<S>(-1), "Running"}));

TEST(AnimationStateValues, AreTheStoredIntegers) {
  EXPECT_EQ(static_cast<int>(S::Running), 0);
  EXPECT_EQ(static_cast<int>(S::Swinning), 2);
  EXPECT_EQ(static_cast<int>(S::Clamp), 8);
  EXPECT_EQ(static_cast<int>(S::None), 10);
  EXPECT_EQ(sizeof(S), 4u);
}

// One row of the delayed request: the state asked for, the state already applied, and the
// triggers set in the frame the wait ends and in the frame after it.
struct DelayedCase {
  const char* name;
  AnimationState state;
  AnimationState applied;
  Triggers whenTheWaitEnds;
  Triggers atTheNextStep;
};
void PrintTo(const DelayedCase& c, std::ostream* os) {
  *os << c.name;
}

class StateChangerDelayedTest : public CharacterAnimationsTest,
                                public ::testing::WithParamInterface<DelayedCase> {};

TEST_P(StateChangerDelayedTest, RequestsAfterTheDelay) {
  const DelayedCase& c = GetParam();
  StartRunner();
  RequestAndStep({c.applied});
  TakeTriggers(*animator);
  ASSERT_EQ(anim->previousState, c.applied);

  auto* starter = Get<RequestStarter>("Runner");
  starter->StartRoutine(anim->StateChangerDelayed(c.state, 0.05f));
  // Frames of 0.02 s: the 0.05 s wait is still running after two of them.
  Step(2);
  EXPECT_EQ(anim->currentState, c.applied);
  EXPECT_EQ(TakeTriggers(*animator), Triggers{});
  // The routine phase of the third frame comes after its physics step.
  Step();
  EXPECT_EQ(anim->currentState, c.state);
  EXPECT_EQ(TakeTriggers(*animator), c.whenTheWaitEnds);
  Step();
  EXPECT_EQ(TakeTriggers(*animator), c.atTheNextStep);
  EXPECT_EQ(engine.Routines().Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Delays, StateChangerDelayedTest,
    ::testing::Values(
        DelayedCase{"JumpingWhileJumpingReplaysTheJump", S::Jumping, S::Jumping, {"Jumping"}, {}},
        DelayedCase{"JumpingFromRunningLeavesItToTheStep", S::Jumping, S::Running, {}, {"Jumping"}},
        DelayedCase{"SlideWhileSlidingSetsNothing", S::Slide, S::Slide, {}, {}},
        DelayedCase{"RunningWhileRunningSetsNothing", S::Running, S::Running, {}, {}},
        DelayedCase{
            "FallingFromRunningLeavesItToTheStep", S::Falling, S::Running, {}, {"Falling"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CharacterAnimationsTest, DelayedRequestEndsWithItsStarterNotWithTheAnimations) {
  StartRunner();
  auto* starter = Get<RequestStarter>("Runner");
  // The starter's object going inactive ends the routine: nothing is requested.
  SceneObject& other = engine.CreateObject("Other");
  auto* otherStarter = other.AddComponent<RequestStarter>();
  otherStarter->StartRoutine(anim->StateChangerDelayed(S::Slide, 0.05f));
  other.SetActive(false);
  Step(4);
  EXPECT_EQ(anim->currentState, S::None);

  // The animations freed while the request waits: the request is dropped without touching it.
  starter->StartRoutine(anim->StateChangerDelayed(S::Jumping, 0.05f));
  SceneObject& second = engine.CreateObject("Second");
  auto* secondStarter = second.AddComponent<RequestStarter>();
  secondStarter->StartRoutine(anim->StateChangerDelayed(S::Jumping, 0.05f));
  engine.Destroy(*anim);
  Step(4);
  EXPECT_EQ(engine.Routines().Count(), 0u);
}

TEST_F(CharacterAnimationsTest, ChecksTheCurrentStateByName) {
  StartRunner();
  EXPECT_TRUE(anim->CheckAnimationIsRunning("Kosma"));
  EXPECT_FALSE(anim->CheckAnimationIsRunning("Jumping"));
  EXPECT_FALSE(anim->CheckAnimationIsRunning(""));
}

TEST_F(CharacterAnimationsTest, WithoutAnAnimatorLogsOnceAndKeepsCounting) {
  LoadScene(R"({"objects": [{"id": 1, "name": "Bare", "components": [
    {"type": "CharacterAnimations"}]}]})");
  auto* bare = Get<CharacterAnimations>("Bare");
  ASSERT_NE(bare, nullptr);
  Step(3);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("'Bare'"), std::string::npos) << errors[0];
  EXPECT_EQ(bare->previousState, S::None);
  EXPECT_FALSE(bare->CheckAnimationIsRunning("Kosma"));
  bare->currentState = S::Jumping;
  Step();
  EXPECT_EQ(bare->previousState, S::Jumping);
}

// The player's runner's layout: the states on the root, the controller on the model child.
constexpr const char* kStatesOnRootControllerOnModel = R"({"objects": [
  {"id": 1, "name": "Root", "components": [
    {"type": "CharacterAnimations", "fields": {"thisAnimator": 2}}]},
  {"id": 2, "name": "Model", "parent": 1, "components": [
    {"type": "Animator", "fields": {"controller": "anim/recorder.json"}}]}
]})";

TEST_F(CharacterAnimationsTest, AnimatorSetByTheSceneStaysWhenTheObjectHasNone) {
  // The player's runner keeps its states on its root and its controller on the model child.
  LoadScene(kStatesOnRootControllerOnModel);
  auto* states = Get<CharacterAnimations>("Root");
  auto* model = Get<Animator>("Model");
  ASSERT_TRUE(states && model);
  Step(2);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(states->thisAnimator, model);
  EXPECT_EQ(TakeTriggers(*model), Triggers{"Running"});
  states->currentState = S::Roll;
  Step();
  EXPECT_EQ(TakeTriggers(*model), Triggers{"Roll"});
}

TEST_F(CharacterAnimationsTest, ControllerFreedIsForgotten) {
  // The controller goes with its object, or on its own while the object stays.
  for (const bool wholeObject : {true, false}) {
    SCOPED_TRACE(wholeObject ? "object destroyed" : "component destroyed");
    LoadScene(kStatesOnRootControllerOnModel);
    auto* states = Get<CharacterAnimations>("Root");
    ASSERT_NE(states, nullptr);
    Step(2);
    if (wholeObject) {
      engine.Destroy(Object("Model"));
    } else {
      engine.Destroy(*states->thisAnimator);
    }
    Step();
    EXPECT_EQ(states->thisAnimator, nullptr);
    // Requests go on being counted without a controller to set them on.
    states->currentState = S::Slide;
    Step();
    EXPECT_EQ(states->previousState, S::Slide);
    EXPECT_FALSE(states->CheckAnimationIsRunning("Kosma"));
    engine.Destroy(Object("Root"));
    Step();
  }
}

TEST_F(CharacterAnimationsTest, InstanceIsTheLastCreated) {
  LoadScene(R"({"objects": [
    {"id": 1, "name": "A", "components": [{"type": "CharacterAnimations"}]},
    {"id": 2, "name": "B", "components": [{"type": "CharacterAnimations"}]},
    {"id": 3, "name": "C", "components": [{"type": "CharacterAnimations"}]}
  ]})");
  EXPECT_EQ(CharacterAnimations::instance, Get<CharacterAnimations>("C"));
  SceneObject& late = engine.CreateObject("Late");
  auto* lateAnim = late.AddComponent<CharacterAnimations>();
  EXPECT_EQ(CharacterAnimations::instance, lateAnim);
  engine.Destroy(late);
  Step();
  EXPECT_EQ(CharacterAnimations::instance, nullptr) << "a freed instance must not be left behind";
}

}  // namespace
}  // namespace lapdash::testing
