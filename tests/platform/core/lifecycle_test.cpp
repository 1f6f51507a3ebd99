// The lifecycle calls and the frame order, recorded call by call.
#include <functional>

#include "engine_fixture.h"

namespace lapdash::testing {
namespace {

// Starts a delayed call and a routine from Start, so the log shows where both run in a frame.
class Sequencer : public Recorder {
 public:
  // Invoke with a delay of 0 does not call Ping on the spot: the log has s:Ping after s:Update of
  // the same frame. StartRoutine does run at once, up to the first co_await, so RoutineBegin lands
  // right behind Start.
  void Start() override {
    Recorder::Start();
    Invoke("Ping", 0.0f);
    StartRoutine(Steps());
  }
  // WaitFrame suspends until the next frame, where the rest runs between Update and LateUpdate.
  Routine Steps() {
    Note("RoutineBegin");
    co_await WaitFrame{};
    Note("RoutineResume");
  }
};

// One scenario and the whole log it must leave. A run that clears CallLog() halfway is judged only
// on what follows the clear.
struct LifecycleCase {
  const char* name;
  std::function<void(EngineTest&, Engine&)> run;
  std::vector<std::string> expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LifecycleCase& c, std::ostream* out) {
  *out << c.name;
}

// The using lines make the fixture's protected helpers public, because the case lambdas are not
// members. They receive an EngineTest& and cast it down, which holds because TEST_P passes a
// LifecycleTest.
class LifecycleTest : public EngineTest, public ::testing::WithParamInterface<LifecycleCase> {
 public:
  using EngineTest::AddRecorder;
  using EngineTest::Step;
};

TEST_P(LifecycleTest, RecordsCallsInOrder) {
  RegisterKind<Sequencer>("Sequencer").Inherits<Recorder>();
  GetParam().run(*this, engine);
  EXPECT_EQ(CallLog(), GetParam().expected);
}

// Frame 1 (1/60 s) has no physics step yet; frame 2 (2/60 s of debt) has one.
const LifecycleCase kCases[] = {
    {"CreationThenTwoFrames",
     [](EngineTest& t, Engine&) {
       // AddRecorder closes its build batch before returning, so Awake and OnEnable are logged
       // before any frame; Start waits for the first Step.
       static_cast<LifecycleTest&>(t).AddRecorder("a");
       static_cast<LifecycleTest&>(t).Step(2);
     },
     {"a:Awake", "a:OnEnable", "a:Start", "a:Update", "a:LateUpdate", "a:FixedUpdate", "a:Update",
      "a:LateUpdate"}},
    {"TwoComponentsKeepCreationOrderInEveryPhase",
     [](EngineTest& t, Engine&) {
       auto& test = static_cast<LifecycleTest&>(t);
       // Each call has a batch of its own, so a finishes both Awake and OnEnable before b begins.
       // In a frame the order turns: one phase visits a and b before the next phase starts.
       test.AddRecorder("a");
       test.AddRecorder("b");
       test.Step(1);
     },
     {"a:Awake", "a:OnEnable", "b:Awake", "b:OnEnable", "a:Start", "b:Start", "a:Update",
      "b:Update", "a:LateUpdate", "b:LateUpdate"}},
    {"InactiveParentHoldsEverythingBackUntilActivated",
     [](EngineTest& t, Engine& engine) {
       auto& test = static_cast<LifecycleTest&>(t);
       SceneObject& parent = engine.CreateObject("parent");
       // Must come before the child is added, or the child would wake at once. The Step that
       // follows logs nothing, which is why the marker is the first entry expected.
       parent.SetActive(false);
       test.AddRecorder("child", &parent.GetTransform());
       test.Step(1);
       CallLog().push_back("--activate");
       parent.SetActive(true);
       test.Step(1);
     },
     {"--activate", "child:Awake", "child:OnEnable", "child:Start", "child:Update",
      "child:LateUpdate"}},
    {"DisabledComponentGetsNoPerFrameCallsAndStartsWhenEnabled",
     [](EngineTest& t, Engine& engine) {
       auto& test = static_cast<LifecycleTest&>(t);
       SceneObject& object = engine.CreateObject("a");
       // The batch holds Awake back until the label and the disabled state are set. Awake still
       // runs on a disabled component; OnEnable does not.
       engine.BeginBuildBatch();
       auto* r = object.AddComponent<Recorder>();
       r->label = "a";
       r->SetEnabled(false);
       engine.EndBuildBatch();
       test.Step(1);
       CallLog().push_back("--enable");
       r->SetEnabled(true);
       test.Step(1);
     },
     // Enabled after frame 2's physics step was already due: it starts after that step.
     {"a:Awake", "--enable", "a:OnEnable", "a:Start", "a:Update", "a:LateUpdate"}},
    {"DeactivationCallsOnDisableAndReactivationOnEnableWithoutSecondAwake",
     [](EngineTest& t, Engine&) {
       auto& test = static_cast<LifecycleTest&>(t);
       Recorder& r = test.AddRecorder("a");
       test.Step(1);
       CallLog().clear();
       // OnDisable and OnEnable are logged within the SetActive calls themselves. The frame
       // between them adds nothing, and no frame follows the reactivation, so no Update appears.
       r.GetObject().SetActive(false);
       test.Step(1);
       r.GetObject().SetActive(true);
     },
     {"a:OnDisable", "a:OnEnable"}},
    {"DestroyStopsCallsAndFreesAtTheEndOfTheFrame",
     [](EngineTest& t, Engine& engine) {
       auto& test = static_cast<LifecycleTest&>(t);
       Recorder& a = test.AddRecorder("a");
       test.AddRecorder("b");
       test.Step(1);
       CallLog().clear();
       // Destroy only marks the object: a misses this frame's calls, and its OnDisable and
       // OnDestroy come after b:LateUpdate.
       engine.Destroy(a.GetObject());
       EXPECT_EQ(engine.FindObject("a"), nullptr) << "finding skips what is being destroyed";
       EXPECT_EQ(engine.Objects().size(), 2u) << "still there until the frame ends";
       test.Step(1);
       EXPECT_EQ(engine.Objects().size(), 1u);
     },
     {"b:FixedUpdate", "b:Update", "b:LateUpdate", "a:OnDisable", "a:OnDestroy"}},
    {"DestroyingAParentDestroysItsChildren",
     [](EngineTest& t, Engine& engine) {
       auto& test = static_cast<LifecycleTest&>(t);
       Recorder& parent = test.AddRecorder("p");
       test.AddRecorder("c", &parent.GetTransform());
       CallLog().clear();
       // No frame has run yet, so neither object ever gets Start. The parent completes its pair of
       // calls before the child.
       engine.Destroy(parent.GetObject());
       test.Step(1);
       EXPECT_TRUE(engine.Objects().empty());
     },
     {"p:OnDisable", "p:OnDestroy", "c:OnDisable", "c:OnDestroy"}},
    {"DelayedCallsAndRoutinesRunAfterUpdatesAndBeforeLateUpdates",
     [](EngineTest& t, Engine& engine) {
       auto& test = static_cast<LifecycleTest&>(t);
       SceneObject& object = engine.CreateObject("s");
       engine.BeginBuildBatch();
       object.AddComponent<Sequencer>()->label = "s";
       engine.EndBuildBatch();
       // The second frame is needed to see the routine resume.
       test.Step(2);
     },
     {"s:Awake", "s:OnEnable", "s:Start", "s:RoutineBegin", "s:Update", "s:Ping", "s:LateUpdate",
      "s:FixedUpdate", "s:Update", "s:RoutineResume", "s:LateUpdate"}},
    {"QuitCallsOnApplicationQuitOnActiveComponents",
     [](EngineTest& t, Engine& engine) {
       auto& test = static_cast<LifecycleTest&>(t);
       test.AddRecorder("a");
       Recorder& b = test.AddRecorder("b");
       b.GetObject().SetActive(false);
       // Drops b:OnDisable, logged by the deactivation just above.
       CallLog().clear();
       engine.Quit();
       // A second Quit must add no second entry.
       engine.Quit();
     },
     {"a:OnApplicationQuit"}},
};

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Engine, LifecycleTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, ComponentAddedDuringUpdateStartsNextFrame) {
  struct Spawner : Recorder {
    void Update() override {
      Recorder::Update();
      // Without this guard the second frame would add another Recorder.
      if (spawned) return;
      spawned = true;
      GetObject().AddComponent<Recorder>()->label = "late";
    }
    bool spawned = false;
  };
  SceneObject& object = engine.CreateObject("s");
  engine.BeginBuildBatch();
  object.AddComponent<Spawner>()->label = "s";
  engine.EndBuildBatch();
  Step(2);
  // The late Recorder's Awake/OnEnable run inside s:Update, labelled "r" as it has no label yet.
  EXPECT_EQ(CallLog(), (std::vector<std::string>{
                           "s:Awake", "s:OnEnable", "s:Start", "s:Update", "r:Awake", "r:OnEnable",
                           "s:LateUpdate", "s:FixedUpdate", "late:Start", "s:Update", "late:Update",
                           "s:LateUpdate", "late:LateUpdate"}));
}

}  // namespace
}  // namespace lapdash::testing
