#include "platform/ui/ui_selectable.h"

#include "platform/core/engine.h"
#include "platform/ui/ui_system.h"

namespace lapdash {

void UiSelectable::OnDisable() {
  pressed_ = false;
  // A hidden or destroyed control keeps no press or focus.
  if (UiSystem* system = GetEngine().GetSystem<UiSystem>()) system->Forget(*this);
}

}  // namespace lapdash
