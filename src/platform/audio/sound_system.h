// The engine's sound front: game code plays cues through SoundSystem::Of(engine). It holds the
// volume and mute (saved to the sound settings file when one is in use) and passes every call to
// the Sounds output, silent until the start-up gives it one.
#pragma once

#include <string>
#include <string_view>

#include "platform/audio/audio_settings.h"
#include "platform/audio/sounds.h"
#include "platform/core/engine_system.h"

namespace lapdash {

class Engine;

class SoundSystem : public EngineSystem {
 public:
  // The volume controls' step, in percent.
  static constexpr int kVolumeStep = 10;

  // Made by Engine::GetOrAddSystem.
  explicit SoundSystem(Engine& engine);

  // The engine's sound system, created on first use.
  static SoundSystem& Of(Engine& engine);

  // Where calls go (not owned; null for silence); it gets the current volume and mute.
  void SetOutput(Sounds* output);
  // Reads the settings at path (LoadAudioSettings) and saves there on every change; an empty
  // path keeps the settings in memory only.
  void UseSettingsFile(const std::string& path);
  const std::string& SettingsFile() const { return settingsFile_; }

  void Play(std::string_view cue) { output_->Play(cue); }
  void StartMusic(std::string_view loop) { output_->StartMusic(loop); }
  void StopMusic() { output_->StopMusic(); }
  void PauseMusic(bool paused) { output_->PauseMusic(paused); }

  int Volume() const { return settings_.volume; }
  bool Muted() const { return settings_.muted; }
  // Clamped to 0 to 100.
  void SetVolume(int percent);
  void SetMuted(bool muted);

 private:
  void Changed();

  NullSounds silence_;
  Sounds* output_ = &silence_;
  AudioSettings settings_;
  std::string settingsFile_;
};

}  // namespace lapdash
