// Tweens in a running engine: timing, easing, loops, completion, kill rules, time scale and
// objects that are destroyed under a running tween.
#include "platform/tween/tween.h"

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/log/log.h"

namespace lapdash::testing {
namespace {

// Frames of 0.1 s; an object "Box" at the origin.
class TweenTest : public ::testing::Test {
 protected:
  void Frames(int count) {
    for (int i = 0; i < count; ++i)
      engine.Frame();
  }
  Vector3 Position() const { return box.GetTransform().Position(); }

  Engine engine{EngineSettings{0.1}};
  Tweens& tweens = Tweens::Of(engine);
  SceneObject& box = engine.CreateObject("Box");
};

TEST_F(TweenTest, MoveReachesItsEndValueExactlyAtItsDuration) {
  // Durations that whole frames of 0.1 s do not sum to exactly in float.
  for (float seconds : {0.3f, 0.7f, 1.0f}) {
    box.GetTransform().SetPosition({1, 2, 3});
    const Vector3 target{4.1f, -2.3f, 0.7f};
    TweenHandle handle = tweens.Move(box, target, seconds);
    const int frames = static_cast<int>(std::lround(seconds / 0.1f));
    Frames(frames - 1);
    EXPECT_TRUE(tweens.IsActive(handle.Id())) << seconds;
    EXPECT_NE(Position(), target) << seconds;
    Frames(1);
    EXPECT_EQ(Position(), target) << seconds;
    EXPECT_FALSE(tweens.IsActive(handle.Id())) << seconds;
  }
}

TEST_F(TweenTest, MoveIsInWorldSpaceAndScaleIsLocal) {
  SceneObject& parent = engine.CreateObject("Parent");
  parent.GetTransform().SetPosition({10, 0, 0});
  parent.GetTransform().SetLocalScale({2, 2, 2});
  box.GetTransform().SetParent(&parent.GetTransform(), false);
  tweens.Move(box, {0, 5, 0}, 0.2f);
  tweens.Scale(box, 3.0f, 0.2f);
  Frames(2);
  EXPECT_LT(Vector3::Distance(Position(), {0, 5, 0}), 1e-5f);
  EXPECT_EQ(box.GetTransform().LocalScale(), Vector3(3, 3, 3));
  tweens.Scale(box, Vector3(1, 2, 0.5f), 0.1f);
  Frames(1);
  EXPECT_EQ(box.GetTransform().LocalScale(), Vector3(1, 2, 0.5f));
}

TEST_F(TweenTest, DefaultAndNamedEasing) {
  tweens.Move(box, {1, 0, 0}, 1.0f);
  SceneObject& other = engine.CreateObject("Other");
  tweens.Move(other, {1, 0, 0}, 1.0f).SetEase(Ease::Linear);
  Frames(5);
  EXPECT_NEAR(Position().x, 0.75f, 1e-4f) << "the default OutQuad at half time";
  EXPECT_NEAR(other.GetTransform().Position().x, 0.5f, 1e-4f);
}

TEST_F(TweenTest, BackAndForthLoops) {
  SceneObject& counted = engine.CreateObject("Counted");
  int done = 0;
  tweens.Scale(box, 1.2f, 0.5f).SetEase(Ease::Linear).SetLoops(-1, LoopType::Yoyo);
  tweens.Move(counted, {1, 0, 0}, 0.2f)
      .SetEase(Ease::Linear)
      .SetLoops(2, LoopType::Yoyo)
      .OnComplete([&] { ++done; });
  Frames(5);
  EXPECT_NEAR(box.GetTransform().LocalScale().x, 1.2f, 1e-5f) << "out";
  EXPECT_NEAR(counted.GetTransform().Position().x, 0.0f, 1e-6f) << "two passes end at the start";
  EXPECT_EQ(done, 1);
  Frames(2);
  EXPECT_NEAR(box.GetTransform().LocalScale().x, 1.12f, 1e-4f) << "on the way back";
  Frames(3);
  EXPECT_NEAR(box.GetTransform().LocalScale().x, 1.0f, 1e-5f) << "back";
  Frames(50);
  EXPECT_EQ(tweens.CountOf(box), 1) << "endless";
  EXPECT_GE(box.GetTransform().LocalScale().x, 1.0f - 1e-5f);
  EXPECT_LE(box.GetTransform().LocalScale().x, 1.2f + 1e-5f);
  EXPECT_EQ(done, 1);
}

TEST_F(TweenTest, RestartLoopsJumpBackToTheStart) {
  int done = 0;
  tweens.Move(box, {1, 0, 0}, 0.4f).SetEase(Ease::Linear).SetLoops(3).OnComplete([&] { ++done; });
  Frames(5);  // 1.25 passes
  EXPECT_NEAR(Position().x, 0.25f, 1e-5f);
  Frames(6);  // 2.75 passes
  EXPECT_NEAR(Position().x, 0.75f, 1e-5f);
  EXPECT_EQ(done, 0);
  Frames(1);
  EXPECT_EQ(Position(), Vector3(1, 0, 0));
  EXPECT_EQ(done, 1);
}

TEST_F(TweenTest, CompletionRunsOnceAndMayStartTweens) {
  int done = 0;
  TweenId second = 0;
  tweens.Move(box, {1, 0, 0}, 0.2f).OnComplete([&] {
    ++done;
    second = tweens.Move(box, {2, 0, 0}, 0.2f).Id();
  });
  Frames(2);
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(tweens.IsActive(second));
  EXPECT_EQ(Position(), Vector3(1, 0, 0)) << "the new tween takes its first step next frame";
  Frames(10);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(Position(), Vector3(2, 0, 0));
  EXPECT_EQ(tweens.Count(), 0);
}

TEST_F(TweenTest, KillWithoutCompletingKeepsTheReachedValue) {
  int done = 0;
  TweenHandle pulse =
      tweens.Scale(box, 1.2f, 0.5f).SetLoops(-1, LoopType::Yoyo).OnComplete([&] { ++done; });
  Frames(3);
  const Vector3 reached = box.GetTransform().LocalScale();
  EXPECT_GT(reached.x, 1.0f);
  EXPECT_TRUE(tweens.Kill(pulse.Id()));
  EXPECT_FALSE(tweens.Kill(pulse.Id())) << "already ended";
  Frames(3);
  EXPECT_EQ(box.GetTransform().LocalScale(), reached);
  EXPECT_EQ(done, 0);
  pulse.SetEase(Ease::Linear).OnComplete([&] { done += 10; });  // a stale handle does nothing
  EXPECT_EQ(done, 0);
}

TEST_F(TweenTest, KillAllOfAnObjectWithAndWithoutCompleting) {
  SceneObject& other = engine.CreateObject("Other");
  int done = 0;
  tweens.Move(box, {5, 0, 0}, 1.0f).OnComplete([&] { ++done; });
  tweens.Scale(box, 2.0f, 1.0f).OnComplete([&] { ++done; });
  const TweenId kept = tweens.Move(other, {1, 0, 0}, 1.0f).Id();
  Frames(2);
  EXPECT_EQ(tweens.CountOf(box), 2);
  EXPECT_EQ(tweens.Kill(box, true), 2);
  EXPECT_EQ(Position(), Vector3(5, 0, 0));
  EXPECT_EQ(box.GetTransform().LocalScale(), Vector3(2, 2, 2));
  EXPECT_EQ(done, 2);
  EXPECT_EQ(tweens.CountOf(box), 0);
  EXPECT_TRUE(tweens.IsActive(kept));

  tweens.Move(box, {9, 0, 0}, 1.0f).OnComplete([&] { ++done; });
  Frames(1);
  const Vector3 reached = Position();
  EXPECT_EQ(tweens.Kill(box), 1);
  Frames(2);
  EXPECT_EQ(Position(), reached);
  EXPECT_EQ(done, 2);
}

TEST_F(TweenTest, TimeScaleZeroStopsGameTimeTweensOnly) {
  SceneObject& clock = engine.CreateObject("Clock");
  tweens.Move(box, {1, 0, 0}, 0.5f);
  tweens.Move(clock, {1, 0, 0}, 0.5f).SetRealTime();
  engine.GetTime().timeScale = 0.0f;
  Frames(5);
  EXPECT_EQ(Position(), Vector3(0, 0, 0));
  EXPECT_EQ(clock.GetTransform().Position(), Vector3(1, 0, 0));
  engine.GetTime().timeScale = 2.0f;
  Frames(3);
  EXPECT_EQ(Position(), Vector3(1, 0, 0)) << "0.6 s of game time";
}

TEST_F(TweenTest, DestroyedObjectEndsItsTweenSilently) {
  int done = 0;
  SceneObject& child = engine.CreateObject("Child", &box.GetTransform());
  tweens.Move(child, {1, 0, 0}, 0.5f).OnComplete([&] { ++done; });
  tweens.Move(box, {1, 0, 0}, 0.5f).OnComplete([&] { ++done; });
  Frames(1);
  engine.Destroy(box);  // the child dies with it
  Frames(10);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(tweens.Count(), 0);
}

TEST_F(TweenTest, ObjectFreedOutsideTheTweenPhaseLeavesNoTween) {
  // Destroyed and freed in the same frame before the next tween phase: the tween must not
  // touch the freed object (the sanitizer build catches a dangling pointer here).
  class Killer : public Component {
   public:
    SceneObject* victim = nullptr;
    void LateUpdate() override {
      if (victim) GetEngine().Destroy(*victim);
      victim = nullptr;
    }
  };
  SceneObject& victim = engine.CreateObject("Victim");
  tweens.Move(victim, {1, 0, 0}, 1.0f);
  engine.CreateObject("Killer").AddComponent<Killer>()->victim = &victim;
  Frames(3);
  EXPECT_EQ(tweens.Count(), 0);
}

TEST_F(TweenTest, SceneUnloadEndsTweensOfUnloadedObjects) {
  engine.SetSceneList(SceneList{{{"A", "a.json"}}});
  engine.SetSceneFileLoader([](Engine&, const std::string&) { return true; });
  SceneObject& kept = engine.CreateObject("Kept");
  engine.KeepOnLoad(kept);
  tweens.Move(box, {1, 0, 0}, 1.0f);
  const TweenId keptTween = tweens.Move(kept, {1, 0, 0}, 1.0f).Id();
  ASSERT_TRUE(engine.LoadSceneNow(0));
  EXPECT_EQ(tweens.Count(), 1);
  EXPECT_TRUE(tweens.IsActive(keptTween));
  Frames(10);
  EXPECT_EQ(kept.GetTransform().Position(), Vector3(1, 0, 0));
}

TEST_F(TweenTest, ZeroDurationAndBadArguments) {
  int errors = 0;
  const int sink =
      AddLogSink([&](LogLevel level, std::string_view) { errors += level == LogLevel::Error; });
  SetLogToStderr(false);
  tweens.Move(box, {3, 0, 0}, 0.0f);
  tweens.Scale(box, 2.0f, -1.0f);  // logged, then instant
  SceneObject& other = engine.CreateObject("Other");
  tweens.Move(other, {1, 0, 0}, 0.2f).SetLoops(0);  // logged, kept at one pass
  Frames(1);
  EXPECT_EQ(Position(), Vector3(3, 0, 0));
  EXPECT_EQ(box.GetTransform().LocalScale(), Vector3(2, 2, 2));
  Frames(1);
  EXPECT_EQ(other.GetTransform().Position(), Vector3(1, 0, 0));
  EXPECT_EQ(errors, 2);
  SetLogToStderr(true);
  RemoveLogSink(sink);
}

}  // namespace
}  // namespace lapdash::testing
