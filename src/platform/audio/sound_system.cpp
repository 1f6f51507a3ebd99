#include "platform/audio/sound_system.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/log/log.h"

namespace lapdash {

SoundSystem::SoundSystem(Engine& engine) {
  (void)engine;
}

SoundSystem& SoundSystem::Of(Engine& engine) {
  return engine.GetOrAddSystem<SoundSystem>();
}

void SoundSystem::SetOutput(Sounds* output) {
  output_ = output ? output : &silence_;
  output_->SetVolume(settings_.volume);
  output_->SetMuted(settings_.muted);
}

void SoundSystem::UseSettingsFile(const std::string& path) {
  settingsFile_ = path;
  settings_ = LoadAudioSettings(path);
  output_->SetVolume(settings_.volume);
  output_->SetMuted(settings_.muted);
}

void SoundSystem::SetVolume(int percent) {
  const int volume = std::clamp(percent, 0, 100);
  if (volume == settings_.volume) return;
  settings_.volume = volume;
  output_->SetVolume(volume);
  Changed();
}

void SoundSystem::SetMuted(bool muted) {
  if (muted == settings_.muted) return;
  settings_.muted = muted;
  output_->SetMuted(muted);
  Changed();
}

void SoundSystem::Changed() {
  if (settingsFile_.empty()) return;
  std::string error;
  if (!SaveAudioSettings(settingsFile_, settings_, error)) LogError("sound settings: " + error);
}

}  // namespace lapdash
