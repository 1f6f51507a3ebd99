#include "platform/ui/ui_button.h"

#include "platform/audio/sound_cues.h"
#include "platform/audio/sound_system.h"
#include "platform/reflect/kind_builder.h"
#include "platform/ui/ui_graphic.h"

namespace lapdash {

void UiButton::Press() {
  if (!interactable || !IsActiveAndEnabled()) return;
  ++pressCount_;
  SoundSystem::Of(GetEngine()).Play(cue::kClick);
  if (onPress.IsSet()) onPress.Call(*this);
  // By index: a listener may add listeners; those run from the next press.
  const std::size_t count = listeners_.size();
  for (std::size_t i = 0; i < count && i < listeners_.size(); ++i)
    listeners_[i]();
}

void RegisterUiButtonKind() {
  RegisterKind<UiButton>("Button")
      .Field<bool>("interactable", &UiButton::interactable)
      .Field<Color>("normalColor", &UiButton::normalColor)
      .Field<Color>("pressedColor", &UiButton::pressedColor)
      .Field<Color>("disabledColor", &UiButton::disabledColor)
      .Field<UiGraphic*>("targetGraphic", &UiButton::targetGraphic)
      .Operation("Press", &UiButton::Press)
      .Operation("SetInteractable", &UiButton::SetInteractableInt);
  // Looks the kind up in the registry, so it must follow RegisterKind.
  AddUiBindingFields("onPress", &UiButton::onPress);
}

}  // namespace lapdash
