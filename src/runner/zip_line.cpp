#include "runner/zip_line.h"

#include <algorithm>

#include "platform/audio/sound_cues.h"
#include "platform/audio/sound_system.h"
#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/physics/collider.h"
#include "platform/reflect/kind_builder.h"
#include "runner/player_controller.h"

namespace lapdash {

void ZipLine::Start() {
  startMoving = false;
}

void ZipLine::OnTriggerEnter(Collider& other) {
  SceneObject& rider = other.GetObject();
  if (rider.tag.find("Player") == std::string::npos) return;
  startMoving = true;
  mover = &rider;
  if (auto* player = rider.GetComponent<PlayerController>()) {
    player->SetEnabled(false);
    SoundSystem::Of(GetEngine()).Play(cue::kZipLine);
  }
}

void ZipLine::Update() {
  // Only a ride in progress touches the rider; once it ended nothing here can change.
  if (!startMoving) return;
  SceneObject* riding = mover.Get();
  if (!riding) {
    startMoving = false;  // the rider was freed
    return;
  }
  const Transform* endPoint = endPositionTransfrom.Get();
  if (!endPoint) {
    if (!warnedNoEnd_) {
      LogErrorFormat("ZipLine '{0}' has no endPositionTransfrom", GetObject().name);
      warnedNoEnd_ = true;
    }
    return;
  }
  Transform& rider = riding->GetTransform();
  const Vector3 end = endPoint->Position();
  if (Vector3::Distance(rider.Position(), end) <= kArriveDistance) {
    startMoving = false;
    return;
  }
  // The step shrinks with the distance: at speed 1 and a 0.1 s frame, 10 units left become 9. The
  // upper clamp keeps a long frame from overshooting the end.
  const float t = std::clamp(speed * GetEngine().GetTime().deltaTime, 0.0f, 1.0f);
  rider.SetPosition(Vector3::Lerp(rider.Position(), end, t));
}

void RegisterZipLineKind() {
  RegisterKind<ZipLine>("ZipLine")
      .Field("endPositionTransfrom", &ZipLine::endPositionTransfrom)
      .Field("mover", &ZipLine::mover)
      .Field("startMoving", &ZipLine::startMoving)
      .Field("speed", &ZipLine::speed);
}

}  // namespace lapdash
