// The outcome of a race as a headless run reports it in its summary line.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "platform/core/ref.h"

namespace lapdash {

class Engine;
class PlayerRank;
class RankManager;

// Follows a race frame by frame for its summary: the game time it ended at, and how often each
// runner fell off the track. A fall is a runner's centre going below the lowest point of the
// scene's solid pieces minus kFallDepth (runner/autopilot.h) while it is active; it counts once
// per drop below that line (nothing brings a fallen runner back, so it is 0 or 1 in a race).
class RaceWatch {
 public:
  // Starts watching the scene loaded in engine (after the load, before the first frame).
  explicit RaceWatch(Engine& engine);
  // Looks at the runners after a frame.
  void AfterFrame();
  // Whether the race has ended.
  bool Ended() const;
  // The game time of the frame the race ended in, or a negative number before the end.
  double EndTime() const { return endTime_; }
  // Times the runner fell off the track so far.
  int FallsOf(const PlayerRank& runner) const;

 private:
  struct Runner {
    Ref<PlayerRank> rank;
    int falls = 0;
    bool below = false;
  };
  Engine* engine_;
  Ref<RankManager> ranks_;
  std::vector<Runner> runners_;
  float fallY_ = 0.0f;
  double endTime_ = -1.0;
};

// {"ended", "end", "time", "order", "eliminations": [{"name", "time"}], "runners": [{"name",
// "player", "laps", "falls"}], "winner", "player": "won" | "lost" | null, "progress": {...}} for
// a scene with a RankManager; null for any other scene. time and falls come from watch (time
// null and falls 0 without one).
nlohmann::json RaceSummary(Engine& engine, const RaceWatch* watch = nullptr);

}  // namespace lapdash
