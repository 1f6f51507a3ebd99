// The moments of a windowed run that tests and benchmarks time: each scene load, the first
// frame on screen and the first frame showing the main menu, as log lines with the
// milliseconds since the process started.
#pragma once

#include "platform/core/engine_system.h"

namespace lapdash {

class Engine;

// Milliseconds since this process started (the kernel's record of its start, at its 10 ms
// resolution), or since the first call when that cannot be read.
double MillisecondsSinceProcessStart();

// Watches the presented frames of a windowed run and logs, each once where it says so:
//   play: scene N 'NAME' loaded                  (each scene load, replays too)
//   play: the first frame is on screen after MS ms          (once)
//   play: the menu is on screen after MS ms                 (once: the first presented frame
//                                                            with kMenuPath shown)
class PlayMilestones : public EngineSystem {
 public:
  // The object whose showing counts as the menu on screen.
  static constexpr const char* kMenuPath = "MenuCanvas/MainMenu";

  explicit PlayMilestones(Engine& engine) : engine_(engine) {}
  // Called after each presented frame.
  void AfterFrame();
  void OnSceneUnload() override { sceneLoaded_ = true; }

 private:
  Engine& engine_;
  bool sceneLoaded_ = true;  // the first scene loaded before the watch began
  bool firstFrameLogged_ = false;
  bool menuLogged_ = false;
};

}  // namespace lapdash
