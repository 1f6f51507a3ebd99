/*
 * Advances an angle by game time and writes it as the object's local rotation about the chosen
 * axis, with the other two angles set to 0.
 */
#include "app/dev/spinner.h"

#include "platform/core/engine.h"
#include "platform/math/mathf.h"
#include "platform/reflect/kind_builder.h"

namespace lapdash {

void Spinner::Update() {
  // Wrapping keeps the angle small however long it turns: 350 plus 20 gives 10.
  angle = Repeat(angle + degreesPerSecond * GetEngine().GetTime().deltaTime, 360.0f);
  const Vector3 euler = axis == SpinAxis::X   ? Vector3(angle, 0, 0)
                        : axis == SpinAxis::Y ? Vector3(0, angle, 0)
                                              : Vector3(0, 0, angle);
  GetTransform().SetLocalEulerAngles(euler);
}

void RegisterSpinnerKind() {
  // The numbers have to match the enum's own values, which count from X as 0.
  RegisterEnum<SpinAxis>("SpinAxis", {{"X", 0}, {"Y", 1}, {"Z", 2}});
  RegisterKind<Spinner>("Spinner")
      .Field("degreesPerSecond", &Spinner::degreesPerSecond)
      .Field("axis", &Spinner::axis)
      .Field("angle", &Spinner::angle);
}

}  // namespace lapdash
