/*
 * Registers the image kind's fields and its SetSprite operation, so scene files can set them and
 * bindings can call it.
 */
#include "platform/ui/ui_image.h"

#include "platform/reflect/kind_builder.h"

namespace lapdash {

void RegisterUiImageKind() {
  RegisterKind<UiImage>("Image")
      .Field("sprite", &UiImage::sprite)
      .Field("preserveAspect", &UiImage::preserveAspect)
      .Field<Color>("color", &UiImage::color)
      .Field<bool>("raycastTarget", &UiImage::raycastTarget)
      .Operation("SetSprite", &UiImage::SetSprite);
}

}  // namespace lapdash
