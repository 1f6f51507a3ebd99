#include "platform/ui/ui_canvas.h"

#include "platform/core/engine.h"
#include "platform/reflect/kind_builder.h"
#include "platform/ui/ui_system.h"

namespace lapdash {

void UiCanvas::OnEnable() {
  UiSystem::Of(GetEngine()).AddCanvas(*this);
}

void UiCanvas::OnDisable() {
  // At engine shutdown the objects go before the systems; never make a system then.
  if (UiSystem* system = GetEngine().GetSystem<UiSystem>()) system->RemoveCanvas(*this);
}

void RegisterUiCanvasKind() {
  RegisterKind<UiCanvas>("Canvas")
      .Field("referenceWidth", &UiCanvas::referenceWidth)
      .Field("referenceHeight", &UiCanvas::referenceHeight)
      .Field("matchWidthOrHeight", &UiCanvas::matchWidthOrHeight)
      .Field("sortOrder", &UiCanvas::sortOrder);
}

}  // namespace lapdash
