#include "runner/camer_controller.h"

#include <limits>

#include "platform/core/engine.h"
#include "platform/math/smooth_damp.h"
#include "platform/reflect/kind_builder.h"
#include "runner/watched_refs.h"

namespace lapdash {

void CamerController::Awake() {
  WatchedRefs<CamerController>::Of(GetEngine()).Add(*this);
}

void CamerController::OnDestroy() {
  StopWatching(GetEngine(), *this);
}

void CamerController::ForgetObject(const SceneObject& object) {
  if (player && &player->GetObject() == &object) player = nullptr;
}

void CamerController::Start() {
  offSet.x = 0.0f;
}

void CamerController::Update() {
  if (!player) return;
  Transform& self = GetTransform();
  const Vector3 target = player->Position() + offSet;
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
