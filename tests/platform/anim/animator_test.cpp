// The Animator in a running engine: triggers, states, transitions, times, speed, clip events and
// the pose it writes to the rig.
#include "platform/anim/animator.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <vector>

#include "anim_fixture.h"
#include "platform/math/quaternion.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"

namespace lapdash::testing {
namespace {

// Idle (loop, 1 s) turns the arm from 0 to 90 degrees about x and back; Go blends to Running
// in 0.3 s; Back returns at once; Jump enters Hop from any state, Calm Idle; Hop (0.4 s, once)
// blends to Running when it ends.
constexpr const char* kController = R"({
  "rig": {"Hips": "Hips", "Arm": "Hips/Arm"},
  "triggers": ["Go", "Back", "Jump", "Calm"],
  "entry": "Idle",
  "clips": {
    "Idle": {"length": 1.0, "keys": [
      {"time": 0, "pose": {"Arm": [0, 0, 0]}},
      {"time": 0.5, "pose": {"Arm": [90, 0, 0]}}]},
    "Run": {"length": 1.0, "keys": [
      {"time": 0, "pose": {"Arm": [-60, 0, 0], "Hips": {"position": [0, 1, 0]}}},
      {"time": 0.5, "pose": {"Arm": [-60, 0, 0], "Hips": {"position": [0, 1.2, 0]}}}]},
    "Hop": {"length": 0.4, "keys": [{"time": 0, "pose": {"Arm": [0, 0, 90]}}]}
  },
  "states": [
    {"name": "Idle", "clip": "Idle", "loop": true},
    {"name": "Running", "clip": "Run", "loop": true, "speed": 2},
    {"name": "Hop", "clip": "Hop"}
  ],
  "transitions": [
    {"from": "*", "trigger": "Jump", "to": "Hop", "toSelf": true},
    {"from": "*", "trigger": "Calm", "to": "Idle"},
    {"from": "Idle", "trigger": "Go", "to": "Running", "blend": 0.3},
    {"from": "Running", "trigger": "Back", "to": "Idle"},
    {"from": "Hop", "onClipEnd": true, "to": "Running", "blend": 0.2}
  ]
})";

// Puts one model on kController before each test. The base SetUp has to come first, as it
// registers EventProbe, which MakeModel adds, and points the animator system at the folder the
// controller is written to.
class AnimatorTest : public AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    animator = &MakeModel(Write("anim/test.json", kController));
  }
  // The angle in degrees between the arm's local rotation and the given Euler angles, so that
  // tests can allow a small interpolation error.
  float ArmAngleTo(Vector3 euler) const {
    return Quaternion::Angle(arm->GetTransform().LocalRotation(), Quaternion::Euler(euler));
  }
  Animator* animator = nullptr;
};

TEST_F(AnimatorTest, TriggerLeadsToItsStateAndIsConsumedOnce) {
  // Asked before the first frame: the entry state must be known by then.
  EXPECT_EQ(animator->CurrentStateName(), "Idle");
  animator->SetTrigger("Go");
  EXPECT_TRUE(animator->IsTriggerSet("Go"));
  Frames(1);
  EXPECT_FALSE(animator->IsTriggerSet("Go")) << "the transition consumed it";
  EXPECT_TRUE(animator->IsInTransition());
  EXPECT_EQ(animator->CurrentStateName(), "Idle") << "during a blend the state being left";
  EXPECT_TRUE(animator->IsInState("Idle"));
  // The 0.3 s blend takes the three frames after the one that started it; only then is the state
  // entered reported as the current one.
  Frames(3);
  EXPECT_FALSE(animator->IsInTransition());
  EXPECT_EQ(animator->CurrentStateName(), "Running");

  // A trigger with no way out of the current state waits, set, for a state that takes it.
  animator->SetTrigger("Go");
  Frames(3);
  EXPECT_EQ(animator->CurrentStateName(), "Running");
  EXPECT_TRUE(animator->IsTriggerSet("Go"));
  animator->SetTrigger("Back");
  // Both Go and Back are set, but this frame takes Back alone: Go leads out of Idle, which is
  // entered only now, so it waits for the next frame.
  Frames(1);
  EXPECT_EQ(animator->CurrentStateName(), "Idle") << "Back has no blend";
  EXPECT_TRUE(animator->IsTriggerSet("Go"));
  Frames(1);
  EXPECT_TRUE(animator->IsInTransition()) << "the waiting Go is taken in Idle";
  EXPECT_FALSE(animator->IsTriggerSet("Go"));
}

TEST_F(AnimatorTest, ResetAndUnknownTriggers) {
  ErrorLines errors;
  animator->SetTrigger("Go");
  animator->ResetTrigger("Go");
  // No frame ran between setting and resetting, so no transition could have seen the trigger.
  Frames(2);
  EXPECT_EQ(animator->CurrentStateName(), "Idle");
  EXPECT_FALSE(animator->IsInTransition());

  animator->SetTrigger("Fly");
  // The error is logged by SetTrigger itself, as no frame has run since the call. It names both
  // the trigger and the controller file.
  ASSERT_EQ(errors.lines.size(), 1u);
  EXPECT_NE(errors.lines[0].find("\"Fly\""), std::string::npos) << errors.lines[0];
  EXPECT_NE(errors.lines[0].find("anim/test.json"), std::string::npos) << errors.lines[0];
  EXPECT_FALSE(animator->IsTriggerSet("Fly"));
}

TEST_F(AnimatorTest, AnyStateTransitionReentersOnlyWhenAllowed) {
  animator->SetTrigger("Jump");
  // The first frame enters Hop at time 0 and the second plays 0.1 s of its 0.4 s, so the
  // normalized time is about 0.25 before the second Jump.
  Frames(2);
  EXPECT_EQ(animator->CurrentStateName(), "Hop");
  const float before = animator->CurrentNormalizedTime();
  EXPECT_GT(before, 0.0f);
  animator->SetTrigger("Jump");
  Frames(1);
  EXPECT_EQ(animator->CurrentStateName(), "Hop");
  // Jump's transition has "toSelf", so it restarts Hop. The new start is taken after the frame's
  // time step, which is why the time is exactly 0 and not 0.25.
  EXPECT_FLOAT_EQ(animator->CurrentNormalizedTime(), 0.0f) << "replayed from its start";
}

TEST_F(AnimatorTest, AnyStateTriggerForThePlayingStateIsTakenWithoutRestart) {
  Frames(3);
  // Calm leads from any state to Idle without "toSelf", and Idle is already playing.
  animator->SetTrigger("Calm");
  Frames(1);
  EXPECT_FALSE(animator->IsTriggerSet("Calm")) << "taken, so it cannot cut a later state short";
  EXPECT_FALSE(animator->IsInTransition());
  EXPECT_NEAR(animator->CurrentNormalizedTime(), 0.4f, 1e-5f) << "Idle plays on";
  animator->SetTrigger("Jump");
  // The first frame enters Hop. Had Calm stayed set, the second would have taken it from there and
  // gone back to Idle.
  Frames(2);
  EXPECT_EQ(animator->CurrentStateName(), "Hop");
}

TEST_F(AnimatorTest, LengthAndNormalizedTime) {
  EXPECT_FLOAT_EQ(animator->CurrentStateLength(), 1.0f);
  Frames(3);
  EXPECT_NEAR(animator->CurrentNormalizedTime(), 0.3f, 1e-5f);
  // Twelve frames in all make 1.2 s of a 1 s clip: the whole part counts finished passes, the
  // fraction is the place in the current one.
  Frames(9);
  EXPECT_NEAR(animator->CurrentNormalizedTime(), 1.2f, 1e-5f) << "a loop grows past 1";

  animator->SetTrigger("Go");
  // One frame takes the trigger and three play the 0.3 s blend, so the queries below now answer
  // for Running.
  Frames(4);
  ASSERT_EQ(animator->CurrentStateName(), "Running");
  EXPECT_FLOAT_EQ(animator->CurrentStateLength(), 0.5f) << "1 s clip at state speed 2";
  // Entered at the end of the Go frame, then three blend frames at 0.2 clip seconds each.
  EXPECT_NEAR(animator->CurrentNormalizedTime(), 0.6f, 1e-5f);
}

TEST_F(AnimatorTest, SpeedScalesAndZeroFreezesTimeAndPose) {
  animator->SetSpeed(0.5f);
  // Four frames of 0.1 s at half speed advance the clip by 0.2 s.
  Frames(4);
  EXPECT_NEAR(animator->CurrentNormalizedTime(), 0.2f, 1e-5f);
  animator->SetSpeed(0.0f);
  const Quaternion pose = arm->GetTransform().LocalRotation();
  Frames(5);
  EXPECT_NEAR(animator->CurrentNormalizedTime(), 0.2f, 1e-5f);
  // Compared exactly: at speed 0 the same clip time must give the same rotation, without drift.
  EXPECT_EQ(arm->GetTransform().LocalRotation(), pose);
  EXPECT_EQ(animator->GetSpeed(), 0.0f);

  // Triggers are still taken while frozen; the blend runs on game time.
  animator->SetTrigger("Go");
  // The frame that takes Go and the three of the blend. Speed 0 holds back Running's clip time,
  // which stays at 0, but not the change of state.
  Frames(4);
  EXPECT_EQ(animator->CurrentStateName(), "Running");
  EXPECT_FLOAT_EQ(animator->CurrentNormalizedTime(), 0.0f);
}

TEST_F(AnimatorTest, TimeScaleZeroStopsEverything) {
  Frames(2);
  // Set after two frames, so there is a time and a turned arm to hold still.
  engine.GetTime().timeScale = 0.0f;
  const float time = animator->CurrentNormalizedTime();
  const Quaternion pose = arm->GetTransform().LocalRotation();
  Frames(5);
  EXPECT_EQ(animator->CurrentNormalizedTime(), time);
  EXPECT_EQ(arm->GetTransform().LocalRotation(), pose);
}

TEST_F(AnimatorTest, ClipEndStartsItsTransition) {
  animator->SetTrigger("Jump");
  Frames(1);
  ASSERT_EQ(animator->CurrentStateName(), "Hop");
  // Hop was entered at time 0 at the end of the Jump frame, so these three frames bring it to 0.3
  // s and the next one to its end at 0.4 s. The transition starts in that same frame.
  Frames(3);
  EXPECT_EQ(animator->CurrentStateName(), "Hop");
  EXPECT_FALSE(animator->IsInTransition()) << "0.3 of 0.4 s";
  Frames(1);
  EXPECT_TRUE(animator->IsInTransition()) << "the clip ended";
  EXPECT_EQ(animator->CurrentStateName(), "Hop");
  // Two frames cover the 0.2 s blend, after which Running is the current state.
  Frames(2);
  EXPECT_EQ(animator->CurrentStateName(), "Running");
}

TEST_F(AnimatorTest, PoseInterpolatesKeysAndBlendsStates) {
  Frames(2);  // 0.2 s of Idle: 0.4 of the way from 0 to 90 degrees
  EXPECT_LT(ArmAngleTo({36, 0, 0}), 0.5f);
  // Past the last key a looping pose heads back to the first one, reached at the clip's end: (0.7
  // - 0.5) / 0.5 = 0.4, and 90 - 0.4 * 90 = 54 degrees.
  Frames(5);  // 0.7 s: on the way back, 0.4 of the way from 90 to 0
  EXPECT_LT(ArmAngleTo({54, 0, 0}), 0.5f);
  EXPECT_EQ(hips->GetTransform().LocalPosition(), Vector3(0, 0, 0)) << "Idle leaves the hips";

  animator->SetTrigger("Back");  // no way from Idle: waits
  animator->SetTrigger("Jump");
  Frames(1);
  EXPECT_LT(ArmAngleTo({0, 0, 90}), 0.01f) << "Hop's pose at once (no blend)";

  // Running has a transition on Back, so a trigger still waiting could pull the model back to Idle
  // once Hop has led there.
  animator->ResetTrigger("Back");
  Frames(4);  // Hop ends, 0.2 s blend towards Running begins
  ASSERT_TRUE(animator->IsInTransition());
  Frames(1);  // halfway through the blend
  // Hop and Running each hold the arm at one fixed angle, so a distance from both can come only
  // from the blend and not from clip time.
  const float toHop = ArmAngleTo({0, 0, 90});
  const float toRun = ArmAngleTo({-60, 0, 0});
  EXPECT_GT(toHop, 20.0f);
  EXPECT_GT(toRun, 20.0f) << "a mix of the two poses";
  Frames(1);
  EXPECT_LT(ArmAngleTo({-60, 0, 0}), 0.01f);
  // Running's position keys lie at 1 and 1.2, and some clip time has passed during the blend, so
  // the height is above the first key.
  EXPECT_GT(hips->GetTransform().LocalPosition().y, 1.0f) << "Running moves the hips";
}

// A controller whose entry state plays events; passes of 1 s at 0.1 s a frame.
class ClipEventTest : public AnimTest {
 protected:
  // The events text goes into the JSON as it is, so it must be a complete list. No "entry" is
  // given, and the tests rely on Beat, listed first, being the entry state. Each call writes the
  // same path, which an engine reads only once, so a second call in one test must pass the same
  // events. It also points model and probe at the new model.
  Animator& Make(const std::string& events, bool loop = true) {
    return MakeModel(Write("anim/events.json", R"({
      "triggers": ["Stop"],
      "clips": {"Beat": {"length": 1.0, "events": )" +
                                                   events + R"(}, "Rest": {"length": 1.0}},
      "states": [{"name": "Beat", "clip": "Beat", "loop": )" +
                                                   (loop ? "true" : "false") + R"(},
                 {"name": "Rest", "clip": "Rest", "loop": true}],
      "transitions": [{"from": "Beat", "trigger": "Stop", "to": "Rest"}]})"));
  }
};

TEST_F(ClipEventTest, EventsFireOncePerPassWithTheirArguments) {
  Make(R"([{"time": 0, "call": "Ping"}, {"time": 0.25, "call": "Count", "arg": 3},
           {"time": 0.5, "call": "Amount", "arg": 1.5}, {"time": 0.75, "call": "Say", "arg": "hi"}])");
  // The first frame covers 0 to 0.1 s and includes its start, so the event at time 0 fires.
  Frames(1);
  EXPECT_EQ(probe->calls, (std::vector<std::string>{"Ping"}));
  Frames(7);  // 0.8 s
  EXPECT_EQ(probe->calls,
            (std::vector<std::string>{"Ping", "Count:3", "Amount:1.500000", "Say:hi"}));
  // The second pass fires its events at 1.0, 1.25, 1.5 and 1.75 s, all before 1.8 s, which makes
  // eight calls.
  Frames(10);  // 1.8 s: the second pass, its start event at 1.0 s
  EXPECT_EQ(probe->calls.size(), 8u);
  EXPECT_EQ(probe->calls[4], "Ping");
  EXPECT_EQ(probe->calls[7], "Say:hi");
}

TEST_F(ClipEventTest, ClipThatDoesNotLoopFiresOnce) {
  Make(R"([{"time": 0.3, "call": "Ping"}, {"time": 1.0, "call": "Count", "arg": 1}])", false);
  // Three seconds, three times the clip's length. The event at 1.0 sits exactly on the clip's end
  // and must still fire, once.
  Frames(30);
  EXPECT_EQ(probe->calls, (std::vector<std::string>{"Ping", "Count:1"}));
}

TEST_F(ClipEventTest, NoEventsAtTimeScaleOrSpeedZero) {
  Animator& animator = Make(R"([{"time": 0, "call": "Ping"}, {"time": 0.5, "call": "Ping"}])");
  // Stopped before the first frame, so the event at time 0 is still due.
  engine.GetTime().timeScale = 0.0f;
  Frames(20);
  EXPECT_TRUE(probe->calls.empty());
  engine.GetTime().timeScale = 1.0f;
  animator.SetSpeed(0.0f);
  Frames(20);
  EXPECT_TRUE(probe->calls.empty());
  animator.SetSpeed(1.0f);
  Frames(1);
  // The start event was held back by both pauses and not lost; the one at 0.5 s is not reached in
  // a single frame.
  EXPECT_EQ(probe->calls.size(), 1u);
}

// Game code may set any playback speed, and clip time grows for as long as a state plays: a
// frame covering a huge span fires each event of at most four passes; time past any number
// fires none.
TEST_F(ClipEventTest, HugeAndEndlessClipTimesFireBoundedEvents) {
  // The finite speeds go up to just under the largest float, where a frame spans far more passes
  // than could be played one by one. Infinity gives no usable clip time, so nothing may fire.
  const struct {
    float speed;
    bool fires;
  } cases[] = {{1e9f, true},
               {1e30f, true},
               {3.4e38f, true},
               {std::numeric_limits<float>::infinity(), false}};
  for (const auto& c : cases) {
    // Models of earlier rounds stay in the engine and play on, but probe now points at the newest
    // model's receiver, so the counts do not mix.
    Animator& animator = Make(R"([{"time": 0, "call": "Ping"}, {"time": 0.5, "call": "Ping"}])");
    animator.SetSpeed(c.speed);
    Frames(3);
    // Three frames, at most four passes a frame, two events a pass: 24 calls at most.
    EXPECT_LE(probe->calls.size(), 3u * 4u * 2u) << c.speed;
    EXPECT_EQ(!probe->calls.empty(), c.fires) << c.speed;
  }
}

TEST_F(ClipEventTest, EventOfAStateLeftDoesNotFire) {
  Animator& animator = Make(R"([{"time": 0.5, "call": "Ping"}])");
  Frames(3);
  animator.SetTrigger("Stop");
  // Stop arrives at 0.3 s, before the event at 0.5 s. Ten more frames would have carried Beat past
  // that point if it were still playing.
  Frames(10);
  EXPECT_TRUE(probe->calls.empty());
  EXPECT_EQ(animator.CurrentStateName(), "Rest");
}

TEST_F(ClipEventTest, ReceiverOnAParentAndMissingReceiverLogsOnce) {
  ErrorLines errors;
  Make(R"([{"time": 0.2, "call": "Ping"}, {"time": 0.4, "call": "Nobody"}])");
  // The model worn by a runner: the receiver is on the runner above it.
  SceneObject& runner = engine.CreateObject("Runner");
  auto* runnerProbe = runner.AddComponent<EventProbe>();
  model->GetTransform().SetParent(&runner.GetTransform());
  // Takes the receiver off the model itself, so a call can be answered only by the one on the
  // parent.
  engine.Destroy(*probe);
  // The 2.5 s hold Ping at 0.2, 1.2 and 2.2 s, so three calls reach the runner. Nobody also comes
  // up three times, at 0.4, 1.4 and 2.4 s, yet is logged once.
  Frames(25);  // three passes
  EXPECT_EQ(runnerProbe->calls.size(), 3u);
  ASSERT_EQ(errors.lines.size(), 1u);
  EXPECT_NE(errors.lines[0].find("'Nobody'"), std::string::npos) << errors.lines[0];
  EXPECT_NE(errors.lines[0].find("'Model'"), std::string::npos) << errors.lines[0];
}

TEST_F(ClipEventTest, EventThatDestroysItsObjectIsSafe) {
  // The receiver marks the model for destruction; it is freed at the end of the frame.
  class Destroyer : public Component {
   public:
    // Runs while the animator system is still firing the event, so the object and its Animator
    // must outlive the call.
    void Ping() { GetEngine().Destroy(GetObject()); }
  };
  RegisterKind<Destroyer>("AnimTestDestroyer").Operation("Ping", &Destroyer::Ping);
  Make(R"([{"time": 0.1, "call": "Ping"}])");
  // The model already has an EventProbe with a Ping of its own, so the test passes only if the
  // call reaches this component as well.
  model->AddComponent<Destroyer>();
  Frames(5);
  EXPECT_EQ(engine.FindObject("Model"), nullptr);
  // The system's own list must let go of the Animator too, or later frames would work on a freed
  // component.
  EXPECT_EQ(AnimatorSystem::Of(engine).Count(), 0);
}

// A pose tells each bone and what hangs below it of its change once per frame, and the world
// positions and a collider under the posed bones follow the pose.
TEST_F(AnimatorTest, PoseMarksEachBoneOnceAndCollidersBelowFollow) {
  // The hand is not in the rig, so it can move only through its parent, the arm.
  SceneObject& hand = engine.CreateObject("Hand", &arm->GetTransform());
  hand.GetTransform().SetLocalPosition({0, 1, 0});
  SphereCollider* grip = hand.AddComponent<SphereCollider>();
  grip->radius = 0.1f;
  PhysicsWorld& world = PhysicsWorld::Of(engine);
  // Whether the grip is found at a point. Its radius of 0.1 and the query's 0.05 make a hit when
  // its centre is within 0.15 of the point.
  auto gripAt = [&](Vector3 point) {
    std::vector<Collider*> found;
    world.OverlapSphere(point, 0.05f, kAllLayers, QueryTriggers::Collide, found);
    return std::find(found.begin(), found.end(), grip) != found.end();
  };
  auto expectNear = [](Vector3 actual, Vector3 expected) {
    EXPECT_LT((actual - expected).Magnitude(), 0.02f)
        << actual.ToString() << " vs " << expected.ToString();
  };

  Frames(2);  // Idle: the arm turned 36 degrees about x, the hips at rest
  // The model, hips and arm all sit at the origin, so the hand's world position is just its offset
  // turned by the arm's rotation.
  const Vector3 idle = Quaternion::Euler({36, 0, 0}) * Vector3(0, 1, 0);
  expectNear(hand.GetTransform().Position(), idle);
  EXPECT_TRUE(gripAt(idle));
  // A turn of 36 degrees moves the hand 2 * sin(18°), about 0.62, well outside the 0.15 reach of
  // the query.
  EXPECT_FALSE(gripAt({0, 1, 0})) << "the collider left its unposed place";

  struct Count {
    const char* name;
    const Transform* transform;
    std::uint32_t marks;  // change marks a pose adds
  };
  // The model is above the posed bones and gets no mark. The hand hangs below both hips and arm
  // but must get one mark, not one for each of them. The hips are marked in Idle too, although
  // that clip has no key for them.
  const Count counts[] = {{"model", &model->GetTransform(), 0},
                          {"hips", &hips->GetTransform(), 1},
                          {"arm", &arm->GetTransform(), 1},
                          {"hand", &hand.GetTransform(), 1}};
  std::vector<std::uint32_t> before;
  for (const Count& c : counts)
    before.push_back(c.transform->ChangeCount());
  // Exactly one frame between the two readings, since the expected marks are per frame.
  Frames(1);
  for (std::size_t i = 0; i < std::size(counts); ++i) {
    EXPECT_EQ(counts[i].transform->ChangeCount() - before[i], counts[i].marks) << counts[i].name;
  }

  animator->SetTrigger("Go");
  Frames(4);  // Running after the 0.3 s blend: the hips raised, the arm at -60 degrees
  ASSERT_FALSE(animator->IsInTransition());
  const Vector3 hipsAt = hips->GetTransform().LocalPosition();
  EXPECT_GT(hipsAt.y, 1.0f);
  // The arm has no offset from the hips, so its place is the hips' place, and the hand is one unit
  // from there along the turned y axis.
  const Vector3 running = hipsAt + Quaternion::Euler({-60, 0, 0}) * Vector3(0, 1, 0);
  expectNear(arm->GetTransform().Position(), hipsAt);
  expectNear(hand.GetTransform().Position(), running);
  EXPECT_TRUE(gripAt(running));
  // The old place must be empty as well: the collider has moved and has not been left behind.
  EXPECT_FALSE(gripAt(idle));
}

TEST_F(AnimatorTest, DestroyedBoneIsDroppedAndDisabledAnimatorRests) {
  engine.Destroy(*arm);
  // The object is freed at the end of a frame, so the later frames run with a rig bone that no
  // longer exists.
  Frames(3);  // the freed arm is no longer posed
  EXPECT_EQ(engine.FindObject("Arm"), nullptr);
  animator->SetEnabled(false);
  const float time = animator->CurrentNormalizedTime();
  // Disabled frames add no time, and enabling it again below goes on from the kept time instead of
  // starting over.
  Frames(3);
  EXPECT_EQ(animator->CurrentNormalizedTime(), time);
  animator->SetEnabled(true);
  Frames(1);
  EXPECT_GT(animator->CurrentNormalizedTime(), time);
}

TEST_F(AnimTest, BadControllerFileIsOneErrorLineAndNoCrash) {
  ErrorLines errors;
  Write("anim/bad.json", "{\"states\": [");
  Animator& first = MakeModel("anim/bad.json");
  Animator* second = engine.CreateObject("Other").AddComponent<Animator>();
  second->controller = "anim/bad.json";
  // Setting a trigger without a usable controller must not log a line of its own, as the count
  // below allows only one in all.
  first.SetTrigger("Running");
  Frames(3);
  ASSERT_EQ(errors.lines.size(), 1u) << "read once for both";
  EXPECT_NE(errors.lines[0].find("anim/bad.json"), std::string::npos) << errors.lines[0];
  // With no controller loaded the queries still answer: an empty name, false and length 0.
  EXPECT_EQ(first.CurrentStateName(), "");
  EXPECT_FALSE(first.IsInState("Idle"));
  EXPECT_EQ(first.CurrentStateLength(), 0.0f);
  EXPECT_FALSE(second->IsReady());
}

TEST_F(AnimTest, MissingFileAndRefusedPath) {
  ErrorLines errors;
  MakeModel("anim/none.json");
  // The path climbs out of the assets folder, so it is refused, unlike the first one, which is
  // allowed but has no file.
  engine.CreateObject("Other").AddComponent<Animator>()->controller = "../outside.json";
  Frames(1);
  ASSERT_EQ(errors.lines.size(), 2u);
  // Each Animator logs its own failure, in the order in which the two were created.
  EXPECT_NE(errors.lines[0].find("anim/none.json"), std::string::npos) << errors.lines[0];
  EXPECT_NE(errors.lines[1].find("refused"), std::string::npos) << errors.lines[1];
}

TEST_F(AnimTest, BaseFileWithOtherClipEvents) {
  Write("anim/base.json", R"({"triggers": ["Go"],
    "clips": {"Beat": {"length": 1.0, "events": [{"time": 0.5, "call": "Ping"}]}},
    "states": [{"name": "Beat", "clip": "Beat", "loop": true}]})");
  // The derived file has no states or clips of its own; it takes them from the base and gives Beat
  // its own event list.
  Write("anim/derived.json", R"({"base": "anim/base.json",
    "clipEvents": {"Beat": [{"time": 0.2, "call": "Count", "arg": 7}]}})");
  Animator& animator = MakeModel("anim/derived.json");
  // Three frames reach 0.3 s, past the 0.2 s at which the derived file calls Count with 7.
  Frames(3);
  EXPECT_EQ(animator.CurrentStateName(), "Beat");
  EXPECT_EQ(probe->calls, (std::vector<std::string>{"Count:7"}));

  ErrorLines errors;
  // The base has no clip named "Run", and the error must name the derived file, where the mistake
  // is, and not the base.
  Write("anim/wrong.json", R"({"base": "anim/base.json", "clipEvents": {"Run": []}})");
  MakeModel("anim/wrong.json");
  Frames(1);
  ASSERT_EQ(errors.lines.size(), 1u);
  EXPECT_NE(errors.lines[0].find("anim/wrong.json: field 'clipEvents.Run'"), std::string::npos)
      << errors.lines[0];
}

TEST_F(AnimTest, ControllerIsReadOncePerPathAndShared) {
  const std::string path = Write("anim/shared.json", kController);
  Animator& first = MakeModel(path);
  // Makes sure the file has been read before it is overwritten below.
  Frames(1);
  Write(path, "not json any more");  // a second read would fail
  Animator* second = engine.CreateObject("Other").AddComponent<Animator>();
  second->controller = path;
  Frames(1);
  EXPECT_TRUE(second->IsReady());
  // Compares addresses: both lookups must give the same controller object, not two equal copies.
  EXPECT_EQ(AnimatorSystem::Of(engine).Controller(path).get(),
            AnimatorSystem::Of(engine).Controller(path).get());
  EXPECT_EQ(second->CurrentStateName(), first.CurrentStateName());
}

}  // namespace
}  // namespace lapdash::testing
