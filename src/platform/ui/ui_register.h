// Registration of the UI component kinds (canvas, rectangles, text, image, button, input field).
#pragma once

namespace lapdash {

// Registers the UI kinds and their enumerations with the reflection registry; safe to call twice.
void RegisterUiKinds();

}  // namespace lapdash
