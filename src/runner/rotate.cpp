/*
 * Accumulates the yaw in its own field and writes it out each frame instead of reading it back; a
 * 0.02 s frame adds 2 degrees.
 */
#include "runner/rotate.h"

#include "platform/core/engine.h"
#include "platform/reflect/kind_builder.h"

namespace lapdash {

void Rotate::Start() {
  angle = GetTransform().EulerAngles();
}

void Rotate::Update() {
  angle.y += GetEngine().GetTime().deltaTime * kDegreesPerSecond;
  GetTransform().SetEulerAngles(angle);
}

void RegisterRotateKind() {
  RegisterKind<Rotate>("Rotate").Field("angle", &Rotate::angle);
}

}  // namespace lapdash
