/*
 * Makes Animator known to the registry by name, with its controller path and speed as fields.
 */
#include "platform/anim/anim_register.h"

#include "platform/anim/animator.h"
#include "platform/reflect/kind_builder.h"

namespace lapdash {

void RegisterAnimKinds() {
  RegisterKind<Animator>("Animator")
      .Field("controller", &Animator::controller)
      .Field("speed", &Animator::speed);
}

}  // namespace lapdash
