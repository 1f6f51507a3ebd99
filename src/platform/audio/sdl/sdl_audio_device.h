// The SDL2 audio output: opens the default device and lets SDL's audio thread call the mixer.
#pragma once

#include <memory>
#include <string>

namespace lapdash {

class Mixer;

class SdlAudioDevice {
 public:
  // The output rate asked for: the sounds' own, so the mixer never resamples them and SDL's
  // resampler (better than the mixer's linear one) makes the device's rate.
  static constexpr int kRate = 22050;

  // Opens the default output playing mixer (which must outlive the device); null and why when
  // there is no device or SDL's audio does not start.
  static std::unique_ptr<SdlAudioDevice> Open(Mixer& mixer, std::string& why);
  // Stops the audio thread and closes the device.
  ~SdlAudioDevice();
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

  // The device's name as SDL reports it.
  const std::string& Name() const { return name_; }

 private:
  SdlAudioDevice() = default;
  unsigned device_ = 0;
  std::string name_;
};

}  // namespace lapdash
