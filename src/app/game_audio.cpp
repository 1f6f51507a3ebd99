#include "app/game_audio.h"

#include "platform/audio/audio_settings.h"
#include "platform/audio/mixer_sounds.h"
#include "platform/audio/sdl/sdl_audio_device.h"
#include "platform/audio/sound_system.h"
#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/res/resources.h"

namespace lapdash {

std::unique_ptr<GameAudio> GameAudio::Open(Engine& engine) {
  SoundSystem& system = SoundSystem::Of(engine);
  system.UseSettingsFile(DefaultAudioSettingsPath());
  std::unique_ptr<GameAudio> audio(new GameAudio());
  audio->sounds_ = std::make_unique<MixerSounds>(SdlAudioDevice::kRate);
  const int loaded = audio->sounds_->LoadFolder(Resources::Root() + "/Resources/Sounds");
  std::string why;
  audio->device_ = SdlAudioDevice::Open(audio->sounds_->GetMixer(), why);
  if (!audio->device_) {
    Log("sound: " + why + "; the game runs silent");
    return nullptr;
  }
  system.SetOutput(audio->sounds_.get());
  LogFormat("sound: {} sounds on the {} audio driver", loaded, audio->device_->Name());
  return audio;
}

GameAudio::~GameAudio() {
  device_.reset();  // the audio thread stops before the mixer it reads goes
}

}  // namespace lapdash
