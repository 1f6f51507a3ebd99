/*
 * Eases the camera towards a target recomputed each frame, with smVelocity carrying the spring's
 * motion from one Update to the next.
 */
#include "runner/camer_controller.h"

#include <limits>

#include "platform/core/engine.h"
#include "platform/math/smooth_damp.h"
#include "platform/reflect/kind_builder.h"

namespace lapdash {

void CamerController::Start() {
  offSet.x = 0.0f;
}

void CamerController::Update() {
  const Transform* followed = player.Get();
  // Leaving here also keeps smVelocity, so a runner assigned later resumes with the old velocity.
  if (!followed) return;
  Transform& self = GetTransform();
  const Vector3 target = followed->Position() + offSet;
  // The infinite limit leaves the camera's speed uncapped.
  self.SetPosition(SmoothDamp(self.Position(), target, smVelocity, kSmoothTime,
                              std::numeric_limits<float>::infinity(),
                              GetEngine().GetTime().deltaTime));
}

void RegisterCamerControllerKind() {
  RegisterKind<CamerController>("CamerController")
      .Field("player", &CamerController::player)
      .Field("offSet", &CamerController::offSet)
      .Field("smVelocity", &CamerController::smVelocity);
}

}  // namespace lapdash
