/*
 * Holds game time at scale 0 while a routine steps through the numbers, then lets time run again.
 */
#include "app/dev/countdown.h"

#include "platform/core/engine.h"
#include "platform/reflect/kind_builder.h"

namespace lapdash {

void Countdown::Start() {
  StartRoutine(Run());
}

Routine Countdown::Run() {
  Time& time = GetEngine().GetTime();
  time.timeScale = 0.0f;
  for (int n = from; n > 0; --n) {
    text = std::to_string(n);
    // The wait has to be in real time: at time scale 0 a wait in game time would not end.
    co_await WaitRealSeconds{step};
  }
  time.timeScale = 1.0f;
  text = "Go";
  done = true;
}

void RegisterCountdownKind() {
  RegisterKind<Countdown>("Countdown")
      .Field("from", &Countdown::from)
      .Field("step", &Countdown::step)
      .Field("text", &Countdown::text)
      .Field("done", &Countdown::done);
}

}  // namespace lapdash
