// Sounds played by a Mixer: the game's WAV files loaded by name from a folder at start-up.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/audio/mixer.h"
#include "platform/audio/sounds.h"

namespace lapdash {

class MixerSounds final : public Sounds {
 public:
  // The music's level under the effects (-4.4 dB), so that an effect over a loud bar of music
  // stays clear of the clamp.
  static constexpr float kMusicGain = 0.6f;

  // A mixer at outputRate.
  explicit MixerSounds(int outputRate);

  // Loads "NAME.wav" from folder for each name of sound_cues.h (on the main thread, before a
  // device plays the mixer). A file that does not read is one error line and stays silent;
  // the count of sounds loaded.
  int LoadFolder(const std::string& folder);

  void Play(std::string_view cue) override;
  void StartMusic(std::string_view loop) override;
  void StopMusic() override;
  void PauseMusic(bool paused) override;
  // Amplitude follows the square of the percentage, so that the steps sound even.
  void SetVolume(int percent) override;
  void SetMuted(bool muted) override;

  Mixer& GetMixer() { return mixer_; }

 private:
  int ClipOf(std::string_view name) const;

  Mixer mixer_;
  std::unordered_map<std::string, int> clips_;
};

}  // namespace lapdash
