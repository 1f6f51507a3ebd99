// A Sounds output that keeps what the game asked for, for tests of where sounds are played. It
// installs itself as the engine's output and takes itself out again when it goes.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/sound_system.h"
#include "platform/audio/sounds.h"
#include "platform/core/engine.h"

namespace lapdash::testing {

class RecordingSounds final : public Sounds {
 public:
  explicit RecordingSounds(Engine& engine) : engine_(engine) {
    SoundSystem::Of(engine_).SetOutput(this);
  }
  ~RecordingSounds() override { SoundSystem::Of(engine_).SetOutput(nullptr); }
  RecordingSounds(const RecordingSounds&) = delete;
  RecordingSounds& operator=(const RecordingSounds&) = delete;

  void Play(std::string_view cue) override { played.emplace_back(cue); }
  void StartMusic(std::string_view loop) override { music.emplace_back(loop); }
  void StopMusic() override { music.emplace_back("stop"); }
  void PauseMusic(bool paused) override { music.emplace_back(paused ? "pause" : "go on"); }
  void SetVolume(int percent) override { volume = percent; }
  void SetMuted(bool on) override { muted = on; }

  // How often cue was played.
  int Count(std::string_view cue) const {
    return static_cast<int>(std::count(played.begin(), played.end(), cue));
  }
  // The effects played, less the buttons' clicks.
  std::vector<std::string> Effects() const {
    std::vector<std::string> out;
    for (const std::string& cue : played)
      if (cue != "click") out.push_back(cue);
    return out;
  }

  std::vector<std::string> played;  // effects, in order
  std::vector<std::string> music;   // loops started, "stop" for a stop
  int volume = -1;
  bool muted = false;

 private:
  Engine& engine_;
};

}  // namespace lapdash::testing
