// The race watch's falls: a runner counts a fall each time its centre drops below the lowest
// solid piece minus the fall depth while it is active.
#include <gtest/gtest.h>

#include "app/race_summary.h"
#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "runner/autopilot.h"
#include "runner/player_rank.h"

namespace lapdash::testing {
namespace {

TEST(RaceWatch, CountsEachDropBelowTheTrackOnceWhileTheRunnerIsActive) {
  Engine engine;
  SceneObject& floor = engine.CreateObject("Floor");
  floor.GetTransform().SetPosition({0, -0.5f, 0});
  floor.AddComponent<BoxCollider>()->size = Vector3(50, 1, 10);  // lowest point y = -1
  SceneObject& runner = engine.CreateObject("Runner");
  const PlayerRank* rank = runner.AddComponent<PlayerRank>();
  RaceWatch watch(engine);
  const float line = -1.0f - kFallDepth;

  struct Step {
    float y;
    bool active;
    int falls;  // after this step
  };
  const Step steps[] = {
      {1.0f, true, 0},          // running on the floor
      {line + 0.1f, true, 0},   // just above the line
      {line - 0.1f, true, 1},   // below it: one fall
      {line - 30.0f, true, 1},  // still falling: the same fall
      {1.0f, true, 1},          // put back on the track
      {line - 1.0f, false, 1},  // hidden (eliminated) runners do not count
      {line - 1.0f, true, 2},   // shown again, below the line: a second fall
  };
  for (const Step& step : steps) {
    runner.SetActive(step.active);
    runner.GetTransform().SetPosition({0, step.y, 0});
    watch.AfterFrame();
    EXPECT_EQ(watch.FallsOf(*rank), step.falls) << "at y " << step.y;
  }
  EXPECT_FALSE(watch.Ended()) << "no RankManager: no race to end";
  EXPECT_LT(watch.EndTime(), 0.0);
}

}  // namespace
}  // namespace lapdash::testing
