#include "menu/sound_options.h"

#include "platform/audio/sound_system.h"
#include "platform/core/engine.h"
#include "platform/reflect/kind_builder.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_text.h"

namespace lapdash {

std::string SoundOptions::MuteText(bool muted) {
  return muted ? "Sound: off" : "Sound: on";
}

std::string SoundOptions::VolumeText(int volume) {
  return "Volume " + std::to_string(volume) + "%";
}

void SoundOptions::OnEnable() {
  Refresh();
}

void SoundOptions::ToggleMute() {
  SoundSystem& sound = SoundSystem::Of(GetEngine());
  sound.SetMuted(!sound.Muted());
  Refresh();
}

void SoundOptions::VolumeUp() {
  SoundSystem& sound = SoundSystem::Of(GetEngine());
  sound.SetVolume(sound.Volume() + SoundSystem::kVolumeStep);
  Refresh();
}

void SoundOptions::VolumeDown() {
  SoundSystem& sound = SoundSystem::Of(GetEngine());
  sound.SetVolume(sound.Volume() - SoundSystem::kVolumeStep);
  Refresh();
}

void SoundOptions::Refresh() {
  const SoundSystem& sound = SoundSystem::Of(GetEngine());
  if (UiText* label = muteLabel.Get()) label->SetText(MuteText(sound.Muted()));
  if (UiText* label = volumeLabel.Get()) label->SetText(VolumeText(sound.Volume()));
  if (UiImage* image = muteImage.Get()) image->SetColor(sound.Muted() ? offColor : onColor);
}

void RegisterSoundOptionsKind() {
  RegisterKind<SoundOptions>("SoundOptions")
      .Field("muteLabel", &SoundOptions::muteLabel)
      .Field("volumeLabel", &SoundOptions::volumeLabel)
      .Field("muteImage", &SoundOptions::muteImage)
      .Field("onColor", &SoundOptions::onColor)
      .Field("offColor", &SoundOptions::offColor)
      .Operation("ToggleMute", &SoundOptions::ToggleMute)
      .Operation("VolumeUp", &SoundOptions::VolumeUp)
      .Operation("VolumeDown", &SoundOptions::VolumeDown);
}

}  // namespace lapdash
