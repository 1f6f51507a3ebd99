#include "platform/audio/mixer_sounds.h"

#include <algorithm>

#include "platform/audio/sound_cues.h"
#include "platform/log/log.h"

namespace lapdash {

MixerSounds::MixerSounds(int outputRate) : mixer_(outputRate) {}

int MixerSounds::LoadFolder(const std::string& folder) {
  int loaded = 0;
  for (std::string_view name : cue::kAll) {
    std::string error;
    const std::string path = folder + "/" + std::string(name) + ".wav";
    auto clip = ReadWavFile(path, error);
    if (!clip) {
      LogError("sound: " + error + "; it stays silent");
      continue;
    }
    const int index = mixer_.AddClip(std::move(*clip));
    if (index < 0) continue;
    clips_[std::string(name)] = index;
    ++loaded;
  }
  return loaded;
}

int MixerSounds::ClipOf(std::string_view name) const {
  const auto found = clips_.find(std::string(name));
  return found == clips_.end() ? -1 : found->second;
}

void MixerSounds::Play(std::string_view cue) {
  mixer_.Play(ClipOf(cue));
}

void MixerSounds::StartMusic(std::string_view loop) {
  const int clip = ClipOf(loop);
  if (clip < 0) {
    mixer_.StopLoop();
    return;
  }
  mixer_.StartLoop(clip, kMusicGain);
}

void MixerSounds::StopMusic() {
  mixer_.StopLoop();
}

void MixerSounds::PauseMusic(bool paused) {
  mixer_.PauseLoop(paused);
}

void MixerSounds::SetVolume(int percent) {
  const float v = static_cast<float>(std::clamp(percent, 0, 100)) / 100.0f;
  mixer_.SetVolume(v * v);
}

void MixerSounds::SetMuted(bool muted) {
  mixer_.SetMuted(muted);
}

}  // namespace lapdash
