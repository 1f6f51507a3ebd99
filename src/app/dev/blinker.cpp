/*
 * Flips a target object's active flag from a looping routine that starts when the component is
 * enabled and is stopped when it is disabled.
 */
#include "app/dev/blinker.h"

#include "platform/core/scene_object.h"
#include "platform/reflect/kind_builder.h"

namespace lapdash {

void Blinker::OnEnable() {
  if (target) lit = target->ActiveSelf();
  StartRoutine(Blink());
}

void Blinker::OnDisable() {
  StopAllRoutines();
}

Routine Blinker::Blink() {
  while (true) {
    co_await WaitSeconds{interval};
    // Looked up again after each wait, since the target may have gone meanwhile; without one the
    // loop goes on waiting and counts nothing.
    SceneObject* object = target.Get();
    if (!object) continue;
    object->SetActive(!object->ActiveSelf());
    lit = object->ActiveSelf();
    ++toggles;
  }
}

void RegisterBlinkerKind() {
  RegisterKind<Blinker>("Blinker")
      .Field("target", &Blinker::target)
      .Field("interval", &Blinker::interval)
      .Field("toggles", &Blinker::toggles)
      .Field("lit", &Blinker::lit);
}

}  // namespace lapdash
