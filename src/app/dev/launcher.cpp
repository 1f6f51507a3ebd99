/*
 * Turns a tap into a delayed call by name, which places the object at a random height. Whether
 * that call is still waiting decides if a new tap schedules a launch or is counted as ignored.
 */
#include "app/dev/launcher.h"

#include "platform/core/engine.h"
#include "platform/reflect/kind_builder.h"

namespace lapdash {

void Launcher::Update() {
  if (GetEngine().GetInput().Tap()) {
    if (IsInvoking("Launch")) {
      ++ignored;
    } else {
      // The call is made by name, so this string has to match the operation registered below.
      Invoke("Launch", delay);
    }
  }
  pending = IsInvoking("Launch");
}

void Launcher::Launch() {
  ++launches;
  height = GetEngine().GetRandom().Range(minHeight, maxHeight);
  Vector3 position = GetTransform().LocalPosition();
  position.y = height;
  GetTransform().SetLocalPosition(position);
  // Shows the launch as done at once; the next Update works the flag out afresh.
  pending = false;
}

void RegisterLauncherKind() {
  RegisterKind<Launcher>("Launcher")
      .Field("delay", &Launcher::delay)
      .Field("minHeight", &Launcher::minHeight)
      .Field("maxHeight", &Launcher::maxHeight)
      .Field("launches", &Launcher::launches)
      .Field("ignored", &Launcher::ignored)
      .Field("pending", &Launcher::pending)
      .Field("height", &Launcher::height)
      .Operation("Launch", &Launcher::Launch);
}

}  // namespace lapdash
