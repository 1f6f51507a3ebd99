#include "platform/scene/engine_kinds.h"

#include "platform/physics/physics_register.h"

namespace lapdash {

void RegisterEngineKinds() {
  RegisterPhysicsKinds();
  // Animation, tween, render and UI kinds register here as their folders land.
}

}  // namespace lapdash
