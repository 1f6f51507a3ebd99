#include "platform/audio/sdl/sdl_audio_device.h"

#include <SDL.h>

#include "platform/audio/mixer.h"

namespace lapdash {
namespace {

void Fill(void* userdata, Uint8* stream, int length) {
  static_cast<Mixer*>(userdata)->Mix(reinterpret_cast<std::int16_t*>(stream),
                                     length / static_cast<int>(sizeof(std::int16_t)));
}

}  // namespace

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::Open(Mixer& mixer, std::string& why) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = std::string("SDL audio did not start: ") + SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;  // 23 ms at 22.05 kHz
  want.callback = Fill;
  want.userdata = &mixer;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts from mono 16-bit at kRate to whatever the device takes.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    why = std::string("no sound device: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  std::unique_ptr<SdlAudioDevice> device(new SdlAudioDevice());
  device->device_ = id;
  const char* driver = SDL_GetCurrentAudioDriver();
  device->name_ = driver ? driver : "unknown";
  SDL_PauseAudioDevice(id, 0);
  return device;
}

SdlAudioDevice::~SdlAudioDevice() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace lapdash
