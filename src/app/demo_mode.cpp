#include "app/demo_mode.h"

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/log/log.h"
#include "race/menu_manager.h"
#include "runner/autopilot.h"

namespace lapdash {

void DemoContinue::OnSceneUnload() {
  // The race end's component went with its scene.
  searched_ = false;
  raceEnd_ = nullptr;
  endShownFor_ = 0.0;
  wentOn_ = false;
}

void DemoContinue::AfterFrame() {
  if (!searched_) {
    searched_ = true;
    for (const auto& object : engine_.Objects()) {
      if (object->IsBeingDestroyed()) continue;
      if (auto* manager = object->GetComponent<MenuManager>()) {
        raceEnd_ = manager;
        break;
      }
    }
    if (raceEnd_) LogFormat("demo: racing scene {}", engine_.ActiveSceneIndex());
  }
  if (!raceEnd_ || !raceEnd_->raceOver || wentOn_) return;
  endShownFor_ += engine_.GetTime().unscaledDeltaTime;
  if (endShownFor_ < kEndPanelSeconds) return;
  wentOn_ = true;
  Log("demo: the race is over; on to the next race");
  raceEnd_->HandleNextLevel(1);
}

void EnableDemo(Engine& engine) {
  EnableAutopilot(engine);
  engine.GetOrAddSystem<DemoContinue>();
}

DemoContinue* EnableAutopilotOrDemo(Engine& engine, bool autopilot, bool demo) {
  if (demo) {
    EnableDemo(engine);
    return engine.GetSystem<DemoContinue>();
  }
  if (autopilot) EnableAutopilot(engine);
  return nullptr;
}

}  // namespace lapdash
