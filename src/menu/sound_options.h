// The options panel's sound controls: a mute toggle and the volume's minus and plus buttons with
// the value shown; they change the engine's SoundSystem, which keeps them in the sound settings.
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/math/color.h"

namespace lapdash {

class UiImage;
class UiText;

class SoundOptions : public Component {
 public:
  Ref<UiText> muteLabel;    // "Sound: on" / "Sound: off"
  Ref<UiText> volumeLabel;  // "Volume 80%"
  Ref<UiImage> muteImage;   // the mute toggle's picture, tinted by the state
  Color onColor = Color::White();
  Color offColor = Color::White();

  // Shows the current settings each time the panel opens.
  void OnEnable() override;

  // The buttons' operations.
  void ToggleMute();
  void VolumeUp();
  void VolumeDown();

  // What the labels show for these settings.
  static std::string MuteText(bool muted);
  static std::string VolumeText(int volume);

 private:
  void Refresh();
};

void RegisterSoundOptionsKind();

}  // namespace lapdash
