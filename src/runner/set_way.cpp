#include "runner/set_way.h"

#include "platform/core/scene_object.h"
#include "platform/physics/collider.h"
#include "platform/reflect/kind_builder.h"
#include "runner/track_markers.h"
#include "runner/track_vocabulary.h"

namespace lapdash {

void SetWay::OnTriggerEnter(Collider& other) {
  SceneObject& runner = other.GetObject();
  if (!TagIs(runner, kTagPlayer) && !TagIs(runner, kTagAIEnemy)) return;
  const Vector3 target{0.0f, YawOf(wayDirection), 0.0f};
  Transform& transform = runner.GetTransform();
  // Angles read back in [0, 360), so a Left heading (-90, read as 270) is set on every pass.
  if ((transform.EulerAngles() - target).Magnitude() < 1e-5f) return;
  transform.SetEulerAngles(target);
}

void RegisterSetWayKind() {
  RegisterEnum<WayDirection>("WayDirection", {{"None", 0}, {"Left", -90}, {"Right", 90}});
  RegisterKind<SetWay>("SetWay").Field("wayDirection", &SetWay::wayDirection);
}

}  // namespace lapdash
