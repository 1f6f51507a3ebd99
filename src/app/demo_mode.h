// The demo (`lapdash play --demo`): the autopilot taps for the player's runner, and each race
// goes on to the next after its end panel has been shown for a while: the next level once the
// level is passed, else the same level again, as the end panel's next-level control does.
// Log lines: "demo: racing scene N" when a race scene starts, "demo: the race is over; on to
// the next race" when it goes on.
#pragma once

#include "platform/core/engine_system.h"

namespace lapdash {

class Engine;
class MenuManager;

class DemoContinue : public EngineSystem {
 public:
  // Real seconds the end panel stays before the demo goes on (an interstitial advert tried at
  // the race end closes by itself within them when adverts play by themselves).
  static constexpr double kEndPanelSeconds = 4.0;

  explicit DemoContinue(Engine& engine) : engine_(engine) {}
  // Called after each frame.
  void AfterFrame();
  void OnSceneUnload() override;

 private:
  Engine& engine_;
  bool searched_ = false;           // this scene was searched for its race end
  MenuManager* raceEnd_ = nullptr;  // the scene's race end, or null (the menu, a dev scene)
  double endShownFor_ = 0.0;        // real seconds since the race ended
  bool wentOn_ = false;
};

// Switches the demo on: the autopilot, and the races going on by themselves.
void EnableDemo(Engine& engine);

// What a run asked for: the demo (returned, for its AfterFrame), else the autopilot alone when
// autopilot is true (null returned), else nothing.
DemoContinue* EnableAutopilotOrDemo(Engine& engine, bool autopilot, bool demo);

}  // namespace lapdash
