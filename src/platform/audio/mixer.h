// The software mixer: effect voices and one music loop mixed into 16-bit mono frames. The main
// thread sends commands; Mix runs on the audio device's thread (or in a test, offline) and
// neither allocates nor holds the command lock longer than a copy of the pending commands.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/audio/wav_reader.h"

namespace lapdash {

class Mixer {
 public:
  // Effects playing at once; a new one past this replaces the one furthest through.
  static constexpr int kVoices = 12;
  // Commands a main-thread frame may send before the next mix; more are dropped.
  static constexpr int kQueuedCommands = 64;
  // Frames over which the music fades out when stopped or replaced (no click).
  static constexpr int kFadeFrames = 1024;

  // Mixes at outputRate frames per second.
  explicit Mixer(int outputRate);

  // Adds a clip; its index (-1 for a clip without samples or rate). Only before Mix runs on another
  // thread (clips are never changed while a device plays them).
  int AddClip(SoundClip clip);
  int ClipCount() const { return static_cast<int>(clips_.size()); }

  // Starts clip once at gain (0 to 1). An index out of range does nothing.
  void Play(int clip, float gain = 1.0f);
  // Loops clip as the music at gain (0 to 1), fading out the music playing before; the same clip
  // goes on.
  void StartLoop(int clip, float gain = 1.0f);
  // Fades the music out.
  void StopLoop();
  // Pauses the music where it is (its level ramps down over kFadeFrames, so no click) or goes on
  // with it (ramping back up); starting a loop goes on too.
  void PauseLoop(bool paused);
  // The master volume, 0 to 1 (amplitude); mute silences without losing it.
  void SetVolume(float volume) { volume_.store(volume < 0 ? 0 : volume > 1 ? 1 : volume); }
  void SetMuted(bool muted) { muted_.store(muted); }

  // Writes frames mixed samples to out (the audio thread).
  void Mix(std::int16_t* out, int frames);

  // What the last Mix left playing: effect voices, and whether music is playing.
  int ActiveVoices() const { return activeVoices_.load(); }
  bool MusicPlaying() const { return musicPlaying_.load(); }

 private:
  enum class Op : std::uint8_t { Play, StartLoop, StopLoop, PauseLoop, ResumeLoop };
  struct Command {
    Op op = Op::Play;
    int clip = -1;
    float gain = 1.0f;
  };
  struct Voice {
    int clip = -1;          // -1: free
    std::uint64_t pos = 0;  // in clip samples, 32.32 fixed point
    std::uint64_t step = 0;
    float gain = 1.0f;
    int fade = -1;  // frames left of a fade-out, -1 when none
    bool loop = false;
  };

  void Send(const Command& command);
  void Apply(const Command& command);
  void StartVoice(Voice& voice, int clip, float gain, bool loop);
  // Adds the voice's next frames to acc; false when it ended.
  bool MixVoice(Voice& voice, float* acc, int frames);

  int outputRate_;
  std::vector<SoundClip> clips_;
  std::mutex commandsMutex_;
  std::array<Command, kQueuedCommands> pending_{};
  int pendingCount_ = 0;
  std::atomic<float> volume_{1.0f};
  std::atomic<bool> muted_{false};
  // The audio thread's own state.
  std::array<Voice, kVoices> voices_{};
  Voice music_;
  Voice fadingMusic_;
  bool musicPaused_ = false;
  float musicLevel_ = 1.0f;  // the music's pause ramp, 0 (paused) to 1
  std::array<float, 256> acc_{};
  std::array<float, 256> musicAcc_{};
  std::atomic<int> activeVoices_{0};
  std::atomic<bool> musicPlaying_{false};
};

}  // namespace lapdash
