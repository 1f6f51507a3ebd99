#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace lapdash {

Mixer::Mixer(int outputRate) : outputRate_(outputRate > 0 ? outputRate : 44100) {}

int Mixer::AddClip(SoundClip clip) {
  if (clip.samples.empty() || clip.sampleRate <= 0) return -1;
  clips_.push_back(std::move(clip));
  return static_cast<int>(clips_.size()) - 1;
}

void Mixer::Send(const Command& command) {
  std::lock_guard lock(commandsMutex_);
  if (pendingCount_ < kQueuedCommands)
    pending_[static_cast<std::size_t>(pendingCount_++)] = command;
}

void Mixer::Play(int clip, float gain) {
  if (clip < 0 || clip >= ClipCount()) return;
  Send({Op::Play, clip, std::clamp(gain, 0.0f, 1.0f)});
}

void Mixer::StartLoop(int clip, float gain) {
  if (clip < 0 || clip >= ClipCount()) return;
  Send({Op::StartLoop, clip, std::clamp(gain, 0.0f, 1.0f)});
}

void Mixer::StopLoop() {
  Send({Op::StopLoop, -1, 0.0f});
}

void Mixer::PauseLoop(bool paused) {
  Send({paused ? Op::PauseLoop : Op::ResumeLoop, -1, 0.0f});
}

void Mixer::StartVoice(Voice& voice, int clip, float gain, bool loop) {
  const SoundClip& c = clips_[static_cast<std::size_t>(clip)];
  voice.clip = clip;
  voice.pos = 0;
  voice.step =
      (static_cast<std::uint64_t>(c.sampleRate) << 32) / static_cast<std::uint64_t>(outputRate_);
  voice.gain = gain;
  voice.fade = -1;
  voice.loop = loop;
}

void Mixer::Apply(const Command& command) {
  switch (command.op) {
    case Op::Play: {
      // A free voice, else the one furthest through its clip.
      Voice* chosen = nullptr;
      double furthest = -1.0;
      for (Voice& voice : voices_) {
        if (voice.clip < 0) {
          chosen = &voice;
          break;
        }
        const double through =
            static_cast<double>(voice.pos >> 32) /
            static_cast<double>(clips_[static_cast<std::size_t>(voice.clip)].samples.size());
        if (through > furthest) {
          furthest = through;
          chosen = &voice;
        }
      }
      StartVoice(*chosen, command.clip, command.gain, false);
      break;
    }
    case Op::StartLoop:
      musicPaused_ = false;
      if (music_.clip == command.clip && music_.fade < 0) break;
      if (music_.clip >= 0) {
        fadingMusic_ = music_;
        fadingMusic_.gain *= musicLevel_;  // a paused loop fades from where its ramp is
        if (fadingMusic_.fade < 0) fadingMusic_.fade = kFadeFrames;
      }
      StartVoice(music_, command.clip, command.gain, true);
      musicLevel_ = 1.0f;  // a new loop starts at its level at once
      break;
    case Op::StopLoop:
      if (music_.clip >= 0 && music_.fade < 0) music_.fade = kFadeFrames;
      break;
    case Op::PauseLoop:
      musicPaused_ = true;
      break;
    case Op::ResumeLoop:
      musicPaused_ = false;
      break;
  }
}

bool Mixer::MixVoice(Voice& voice, float* acc, int frames) {
  const SoundClip& clip = clips_[static_cast<std::size_t>(voice.clip)];
  const std::size_t size = clip.samples.size();
  const std::uint64_t end = static_cast<std::uint64_t>(size) << 32;
  for (int i = 0; i < frames; ++i) {
    if (voice.pos >= end) {
      if (!voice.loop) return false;
      // A loop shorter than one output step (a faster clip) may pass its end more than once.
      voice.pos %= end;
    }
    const std::size_t at = static_cast<std::size_t>(voice.pos >> 32);
    const float frac = static_cast<float>(voice.pos & 0xffffffffu) * (1.0f / 4294967296.0f);
    // The sample after the last is the first again for a loop, silence for an effect.
    const std::size_t next = at + 1;
    const float a = clip.samples[at];
    const float b = next < size ? clip.samples[next] : voice.loop ? clip.samples[0] : 0.0f;
    float gain = voice.gain;
    if (voice.fade >= 0) {
      if (voice.fade == 0) return false;
      gain *= static_cast<float>(voice.fade) / static_cast<float>(kFadeFrames);
      --voice.fade;
    }
    acc[i] += (a + (b - a) * frac) * gain;
    voice.pos += voice.step;
  }
  return true;
}

void Mixer::Mix(std::int16_t* out, int frames) {
  // Take the pending commands in one short lock.
  std::array<Command, kQueuedCommands> commands;
  int count = 0;
  {
    std::lock_guard lock(commandsMutex_);
    count = pendingCount_;
    std::copy_n(pending_.begin(), count, commands.begin());
    pendingCount_ = 0;
  }
  for (int i = 0; i < count; ++i)
    Apply(commands[static_cast<std::size_t>(i)]);

  const float master = muted_.load() ? 0.0f : volume_.load();
  int done = 0;
  while (done < frames) {
    const int n = std::min(frames - done, static_cast<int>(acc_.size()));
    std::fill_n(acc_.begin(), n, 0.0f);
    for (Voice& voice : voices_) {
      if (voice.clip >= 0 && !MixVoice(voice, acc_.data(), n)) voice.clip = -1;
    }
    if (fadingMusic_.clip >= 0 && !MixVoice(fadingMusic_, acc_.data(), n)) fadingMusic_.clip = -1;
    // The music through its pause ramp; once silent it holds its place until it goes on.
    if (music_.clip >= 0 && (!musicPaused_ || musicLevel_ > 0.0f)) {
      std::fill_n(musicAcc_.begin(), n, 0.0f);
      if (!MixVoice(music_, musicAcc_.data(), n)) music_.clip = -1;
      constexpr float kRampStep = 1.0f / static_cast<float>(kFadeFrames);
      const float target = musicPaused_ ? 0.0f : 1.0f;
      for (int i = 0; i < n; ++i) {
        musicLevel_ += std::clamp(target - musicLevel_, -kRampStep, kRampStep);
        acc_[static_cast<std::size_t>(i)] += musicAcc_[static_cast<std::size_t>(i)] * musicLevel_;
      }
    }
    for (int i = 0; i < n; ++i) {
      const float v = std::clamp(acc_[static_cast<std::size_t>(i)] * master, -32768.0f, 32767.0f);
      out[done + i] = static_cast<std::int16_t>(std::lrint(v));
    }
    done += n;
  }
  int active = 0;
  for (const Voice& voice : voices_)
    active += voice.clip >= 0 ? 1 : 0;
  activeVoices_.store(active);
  musicPlaying_.store(music_.clip >= 0);
}

}  // namespace lapdash
