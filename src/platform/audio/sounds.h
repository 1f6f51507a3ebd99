// What the game calls to make sound: named effects, a music loop, the volume and mute. The
// engine's SoundSystem holds one; headless runs and tests keep the silent NullSounds.
#pragma once

#include <string_view>

namespace lapdash {

class Sounds {
 public:
  virtual ~Sounds() = default;
  // Plays the effect of this name once (sound_cues.h); an unknown name is silent.
  virtual void Play(std::string_view cue) = 0;
  // Loops the music of this name; the loop already playing goes on.
  virtual void StartMusic(std::string_view loop) = 0;
  // Stops the music.
  virtual void StopMusic() = 0;
  // Pauses the music where it is, or goes on with it (starting a loop goes on too).
  virtual void PauseMusic(bool paused) = 0;
  // The master volume, 0 to 100 percent, and mute (which keeps the volume).
  virtual void SetVolume(int percent) = 0;
  virtual void SetMuted(bool muted) = 0;
};

// Silence: every call does nothing.
class NullSounds final : public Sounds {
 public:
  void Play(std::string_view) override {}
  void StartMusic(std::string_view) override {}
  void StopMusic() override {}
  void PauseMusic(bool) override {}
  void SetVolume(int) override {}
  void SetMuted(bool) override {}
};

}  // namespace lapdash
