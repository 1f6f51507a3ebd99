/*
 * Registers a UI rectangle's anchors, pivot, position and size as fields of its kind, so scene
 * files can set them.
 */
#include "platform/ui/ui_rect.h"

#include "platform/reflect/kind_builder.h"

namespace lapdash {

void RegisterUiRectKind() {
  RegisterKind<UiRect>("UiRect")
      .Field("anchorMin", &UiRect::anchorMin)
      .Field("anchorMax", &UiRect::anchorMax)
      .Field("pivot", &UiRect::pivot)
      .Field("anchoredPosition", &UiRect::anchoredPosition)
      .Field("sizeDelta", &UiRect::sizeDelta);
}

}  // namespace lapdash
