// The engine's clocks as game code reads them.
#pragma once

#include <cstdint>

namespace lapdash {

// Frame time, game time and real time. Game time runs at timeScale; real time does not.
struct Time {
  float deltaTime = 0.0f;  // seconds of game time this frame (the fixed step inside physics steps)
  float unscaledDeltaTime = 0.0f;  // seconds of real time this frame, capped at maximumDeltaTime
  float timeScale = 1.0f;  // game time per real second; 0 freezes game time, read each frame
  double time = 0.0;       // seconds of game time since start
  double realtimeSinceStartup = 0.0;     // seconds of real time since start
  float fixedDeltaTime = 0.02f;          // seconds of game time per physics step
  float maximumDeltaTime = 1.0f / 3.0f;  // cap on one frame's real elapsed time, seconds
  double fixedTime = 0.0;                // game time of the last physics step, seconds
  std::int64_t frameCount = 0;           // frames started so far; the first frame is 1
  bool inFixedStep = false;              // true while the per-step calls run
};

}  // namespace lapdash
