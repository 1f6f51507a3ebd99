/*
 * Describes the text label to the reflection registry: its two enumerations with their names and
 * numbers, then its fields and the SetText operation, each under a string name.
 */
#include "platform/ui/ui_text.h"

#include "platform/reflect/kind_builder.h"

namespace lapdash {

void RegisterUiTextKind() {
  // The numbers run row by row, three times the row plus the column: MiddleRight is 1 * 3 + 2 = 5.
  RegisterEnum<TextAlignment>("TextAlignment", {{"UpperLeft", 0},
                                                {"UpperCenter", 1},
                                                {"UpperRight", 2},
                                                {"MiddleLeft", 3},
                                                {"MiddleCenter", 4},
                                                {"MiddleRight", 5},
                                                {"LowerLeft", 6},
                                                {"LowerCenter", 7},
                                                {"LowerRight", 8}});
  RegisterEnum<FontStyle>("FontStyle", {{"Normal", 0}, {"Bold", 1}});
  // color and raycastTarget are inherited, so their member pointers have a base class type and the
  // value type is spelled out.
  RegisterKind<UiText>("Text")
      .Field("text", &UiText::text)
      .Field("fontSize", &UiText::fontSize)
      .Field("alignment", &UiText::alignment)
      .Field("fontStyle", &UiText::fontStyle)
      .Field("lineSpacing", &UiText::lineSpacing)
      .Field("wordWrap", &UiText::wordWrap)
      .Field<Color>("color", &UiText::color)
      .Field<bool>("raycastTarget", &UiText::raycastTarget)
      .Operation("SetText", &UiText::SetText);
}

}  // namespace lapdash
