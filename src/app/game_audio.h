// The windowed game's sound: the mixer with the game's sounds, the SDL device that plays it and
// the player's sound settings. Headless runs (sim, shot, tests) make none and stay silent.
#pragma once

#include <memory>

namespace lapdash {

class Engine;
class MixerSounds;
class SdlAudioDevice;

class GameAudio {
 public:
  // Loads the sounds, opens the device and gives the engine's SoundSystem its output and the
  // settings file; without a device the game runs silent and the log says so in one line.
  static std::unique_ptr<GameAudio> Open(Engine& engine);
  // Closes the device, then frees the mixer; the engine must be gone (it points at the mixer).
  ~GameAudio();
  GameAudio(const GameAudio&) = delete;
  GameAudio& operator=(const GameAudio&) = delete;

 private:
  GameAudio() = default;
  std::unique_ptr<MixerSounds> sounds_;
  std::unique_ptr<SdlAudioDevice> device_;
};

}  // namespace lapdash
