// Time scale, routine waits and their ends, and delayed calls.
#include <algorithm>
#include <cstring>
#include <memory>

#include "engine_fixture.h"
#include "platform/log/log.h"

namespace lapdash::testing {
namespace {

// Counts how many of its kind are alive, to prove coroutine frames are freed.
struct FrameToken {
  static inline int alive = 0;
  FrameToken() { ++alive; }
  ~FrameToken() { --alive; }
};

// A component whose routines record when each wait ended (frame numbers).
class Waiter : public Component {
 public:
  std::vector<std::int64_t> resumedAt;
  bool gate = false;

  Routine WaitFrames(int n) {
    FrameToken token;
    for (int i = 0; i < n; ++i) {
      co_await WaitFrame{};
      resumedAt.push_back(GetEngine().GetTime().frameCount);
    }
  }
  Routine WaitGame(double s) {
    FrameToken token;
    co_await WaitSeconds{s};
    resumedAt.push_back(GetEngine().GetTime().frameCount);
  }
  Routine WaitReal(double s) {
    FrameToken token;
    co_await WaitRealSeconds{s};
    resumedAt.push_back(GetEngine().GetTime().frameCount);
  }
  Routine WaitGate() {
    FrameToken token;
    co_await WaitUntil{[this] { return gate; }};
    resumedAt.push_back(GetEngine().GetTime().frameCount);
  }
  Routine Forever() {
    FrameToken token;
    for (;;)
      co_await WaitFrame{};
  }
};

// Records the frame time seen by Update and counts delayed-call firings.
class Ticker : public Component {
 public:
  std::vector<float> deltas;
  int pings = 0;
  void Update() override { deltas.push_back(GetEngine().GetTime().deltaTime); }
  void Ping() { ++pings; }
  // Schedules Ping only when none is pending, as the runners do.
  void GuardedPing() {
    if (!IsInvoking("Ping")) Invoke("Ping", 1.0f);
  }
};

class RoutineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterKind<Ticker>("Ticker").Operation("Ping", &Ticker::Ping);
    FrameToken::alive = 0;
  }
  Waiter& NewWaiter() { return *engine.CreateObject("w").AddComponent<Waiter>(); }
};

TEST_F(RoutineTest, EachWaitEndsInTheFrameItIsDue) {
  struct Case {
    const char* name;
    std::function<Routine(Waiter&)> start;
    std::vector<std::int64_t> expected;
  };
  // At 1/60 s a frame, 0.5 s is frame 30 and 1 s is frame 60 of the runs below.
  const Case cases[] = {
      {"frame", [](Waiter& w) { return w.WaitFrames(3); }, {1, 2, 3}},
      {"game seconds", [](Waiter& w) { return w.WaitGame(0.5); }, {30}},
      {"real seconds", [](Waiter& w) { return w.WaitReal(1.0); }, {60}},
      {"zero seconds still waits a frame", [](Waiter& w) { return w.WaitGame(0.0); }, {1}},
  };
  for (const Case& c : cases) {
    Engine local{EngineSettings{kFrame}};
    Waiter& w = *local.CreateObject("w").AddComponent<Waiter>();
    w.StartRoutine(c.start(w));
    for (int i = 0; i < 90; ++i)
      local.Frame();
    EXPECT_EQ(w.resumedAt, c.expected) << c.name;
    EXPECT_EQ(local.Routines().Count(), 0u) << c.name;
  }
  EXPECT_EQ(FrameToken::alive, 0);
}

TEST_F(RoutineTest, ConditionIsTestedOncePerFrameFromTheNextFrame) {
  Waiter& w = NewWaiter();
  w.gate = true;  // already true: still resumes only in the next frame
  w.StartRoutine(w.WaitGate());
  EXPECT_TRUE(w.resumedAt.empty());
  Step(1);
  EXPECT_EQ(w.resumedAt, (std::vector<std::int64_t>{1}));
}

TEST_F(RoutineTest, TimeScaleZeroFreezesGameTimeButNotRealTime) {
  SceneObject& object = engine.CreateObject("t");
  auto* ticker = object.AddComponent<Ticker>();
  auto* waiter = object.AddComponent<Waiter>();
  ticker->Invoke("Ping", 0.1f);
  waiter->StartRoutine(waiter->WaitGame(0.1));
  waiter->StartRoutine(waiter->WaitReal(0.1));
  engine.GetTime().timeScale = 0.0f;
  Step(30);  // half a second of real time
  EXPECT_EQ(engine.GetTime().time, 0.0);
  EXPECT_NEAR(engine.GetTime().realtimeSinceStartup, 0.5, 1e-9);
  ASSERT_EQ(ticker->deltas.size(), 30u) << "per-frame calls still run";
  for (float d : ticker->deltas)
    EXPECT_EQ(d, 0.0f);
  EXPECT_EQ(ticker->pings, 0) << "a game-time delayed call does not fall due";
  EXPECT_EQ(waiter->resumedAt, (std::vector<std::int64_t>{6})) << "only the real-time wait ended";

  engine.GetTime().timeScale = 1.0f;
  Step(6);
  EXPECT_EQ(ticker->pings, 1);
  EXPECT_EQ(waiter->resumedAt, (std::vector<std::int64_t>{6, 36}));
}

TEST_F(RoutineTest, StopOneStopAllAndDeactivationEndRoutinesAndFreeTheirFrames) {
  Waiter& w = NewWaiter();
  RoutineId first = w.StartRoutine(w.Forever());
  w.StartRoutine(w.Forever());
  w.StartRoutine(w.Forever());
  EXPECT_EQ(FrameToken::alive, 3);
  w.StopRoutine(first);
  EXPECT_EQ(FrameToken::alive, 2);
  w.StopRoutine(first);  // already ended: nothing happens
  w.StopAllRoutines();
  EXPECT_EQ(FrameToken::alive, 0);

  w.StartRoutine(w.Forever());
  w.StartRoutine(w.WaitGame(5));
  Step(2);
  w.GetObject().SetActive(false);
  EXPECT_EQ(FrameToken::alive, 0);
  EXPECT_EQ(w.StartRoutine(w.Forever()), 0u) << "an inactive object starts none";
  EXPECT_EQ(FrameToken::alive, 0);
  w.GetObject().SetActive(true);
  Step(400);
  EXPECT_TRUE(w.resumedAt.empty()) << "a deactivated routine never comes back";
}

// Frames of ended routines are used again (the engine keeps freed frames for the next routines
// of their size): routines started on used frames, small and large, many at once, each keep
// their own state, and every frame is freed.
TEST_F(RoutineTest, RoutinesOnUsedFramesKeepTheirOwnState) {
  class Counter : public Component {
   public:
    std::vector<int> seen = std::vector<int>(100, 0);
    Routine Count(int slot, int frames) {
      FrameToken token;
      int local = slot * 100;
      for (int i = 0; i < frames; ++i) {
        co_await WaitFrame{};
        ++local;
      }
      seen[static_cast<std::size_t>(slot)] = local;
    }
    Routine Large(int slot) {
      FrameToken token;
      char pad[900];
      std::memset(pad, slot, sizeof pad);
      co_await WaitFrame{};
      seen[static_cast<std::size_t>(slot)] =
          pad[0] == static_cast<char>(slot) && pad[899] == static_cast<char>(slot) ? slot : -1;
    }
  };
  Counter& c = *engine.CreateObject("c").AddComponent<Counter>();
  for (int round = 0; round < 3; ++round) {
    std::fill(c.seen.begin(), c.seen.end(), 0);
    for (int slot = 0; slot < 50; ++slot) {
      c.StartRoutine(c.Count(slot, 1 + slot % 4));
      c.StartRoutine(c.Large(50 + slot));
    }
    EXPECT_EQ(FrameToken::alive, 100);
    if (round == 1) {
      c.StopAllRoutines();  // frames freed while suspended, then used by the next round
      EXPECT_EQ(FrameToken::alive, 0);
      continue;
    }
    Step(5);
    EXPECT_EQ(FrameToken::alive, 0);
    for (int slot = 0; slot < 50; ++slot) {
      EXPECT_EQ(c.seen[static_cast<std::size_t>(slot)], slot * 100 + 1 + slot % 4) << slot;
      EXPECT_EQ(c.seen[static_cast<std::size_t>(50 + slot)], 50 + slot) << slot;
    }
  }
}

TEST_F(RoutineTest, DestroyingTheOwnerEndsItsRoutinesAndDelayedCalls) {
  SceneObject& object = engine.CreateObject("o");
  Waiter& w = *object.AddComponent<Waiter>();
  Ticker& t = *object.AddComponent<Ticker>();
  w.StartRoutine(w.Forever());
  t.Invoke("Ping", 0.5f);
  engine.Destroy(object);
  Step(1);
  EXPECT_EQ(FrameToken::alive, 0);
  EXPECT_EQ(engine.Routines().Count(), 0u);
  EXPECT_EQ(engine.Delayed().PendingCount(), 0u);
  Step(60);  // nothing left to fire on freed memory (the sanitizer build would catch it)
}

TEST_F(RoutineTest, RoutineThatStopsItselfEndsAtItsNextWait) {
  class SelfStopper : public Component {
   public:
    int steps = 0;
    Routine Run() {
      FrameToken token;
      for (;;) {
        ++steps;
        if (steps == 2) StopAllRoutines();
        co_await WaitFrame{};
      }
    }
  };
  auto* s = engine.CreateObject("s").AddComponent<SelfStopper>();
  s->StartRoutine(s->Run());
  Step(5);
  EXPECT_EQ(s->steps, 2);
  EXPECT_EQ(FrameToken::alive, 0);
}

TEST_F(RoutineTest, DelayedCallsArePendingCancelledRepeatedAndGuarded) {
  SceneObject& object = engine.CreateObject("t");
  Ticker& t = *object.AddComponent<Ticker>();

  t.Invoke("Ping", 0.5f);
  EXPECT_TRUE(t.IsInvoking("Ping"));
  EXPECT_TRUE(t.IsInvoking());
  EXPECT_FALSE(t.IsInvoking("Other"));
  Step(29);
  EXPECT_EQ(t.pings, 0);
  Step(1);  // frame 30: 0.5 s
  EXPECT_EQ(t.pings, 1);
  EXPECT_FALSE(t.IsInvoking("Ping"));

  t.Invoke("Ping", 0.5f);
  t.CancelInvoke("Ping");
  EXPECT_FALSE(t.IsInvoking());
  Step(60);
  EXPECT_EQ(t.pings, 1);

  // The guard keeps one pending call however often it is asked for.
  for (int i = 0; i < 30; ++i) {
    t.GuardedPing();
    Step(1);
  }
  EXPECT_EQ(t.pings, 1);
  Step(30);
  EXPECT_EQ(t.pings, 2);

  t.InvokeRepeating("Ping", 0.0f, 0.25f);
  Step(60);  // fires at about 0, 0.25, 0.5, 0.75 and 1.0 s
  EXPECT_EQ(t.pings, 2 + 5);
  t.CancelInvoke();
  Step(60);
  EXPECT_EQ(t.pings, 7);
}

TEST_F(RoutineTest, DelayedCallOfUnknownOperationLogsAndSchedulesNothing) {
  Ticker& t = *engine.CreateObject("t").AddComponent<Ticker>();
  std::vector<std::string> errors;
  int sink = AddLogSink([&](LogLevel level, std::string_view text) {
    if (level == LogLevel::Error) errors.emplace_back(text);
  });
  t.Invoke("Pong", 0.1f);
  RemoveLogSink(sink);
  EXPECT_FALSE(t.IsInvoking());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "'Ticker' has no operation 'Pong' to call");
}

TEST_F(RoutineTest, DelayedCallOnInactiveObjectIsDroppedAndOnDisabledComponentRuns) {
  SceneObject& object = engine.CreateObject("t");
  Ticker& t = *object.AddComponent<Ticker>();
  t.Invoke("Ping", 0.1f);
  t.SetEnabled(false);
  Step(10);
  EXPECT_EQ(t.pings, 1) << "disabling does not stop a delayed call";
  t.Invoke("Ping", 0.1f);
  object.SetActive(false);
  Step(10);
  object.SetActive(true);
  Step(10);
  EXPECT_EQ(t.pings, 1) << "a call that fell due while inactive is dropped";
}

}  // namespace
}  // namespace lapdash::testing
