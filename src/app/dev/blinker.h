// Blinker: switches another object on and off from a routine (development sample component).
#pragma once

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"

namespace lapdash {

// Toggles its target's active flag every interval seconds of game time, from a routine that
// runs while the Blinker is enabled.
class Blinker : public Component {
 public:
  Ref<SceneObject> target;  // the object switched on and off
  float interval = 0.5f;    // seconds of game time between toggles
  int toggles = 0;          // how many times the target was switched
  bool lit = true;          // whether the target is active now

  // Starts the blinking routine.
  void OnEnable() override;
  // Ends it; disabling alone would leave routines running.
  void OnDisable() override;

 private:
  Routine Blink();
};

// Registers Blinker.
void RegisterBlinkerKind();

}  // namespace lapdash
