/*
 * Calls the registration function of each UI component kind in one fixed sequence, so that a
 * single call to RegisterUiKinds covers the whole set.
 */
#include "platform/ui/ui_register.h"

#include "platform/ui/ui_button.h"
#include "platform/ui/ui_canvas.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_input_field.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_text.h"

namespace lapdash {

void RegisterUiKinds() {
  RegisterUiCanvasKind();
  RegisterUiRectKind();
  RegisterUiImageKind();
  RegisterUiTextKind();
  RegisterUiButtonKind();
  RegisterUiInputFieldKind();
}

}  // namespace lapdash
