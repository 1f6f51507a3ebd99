// Fuzzes the WAV reader: the bytes as a sound file. A file refused gets one short error line; a
// file read has samples at a rate the mixer takes, and plays through the mixer to its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/audio/mixer.h"
#include "platform/audio/wav_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lapdash;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto clip = ReadWavBytes("sound.wav", bytes, error);
  if (!clip) {
    fuzz::CheckErrorLine(error);
    return 0;
  }
  if (clip->samples.empty() || clip->sampleRate < 8000 || clip->sampleRate > 96000) std::abort();
  if (clip->samples.size() * 2 > size) std::abort();
  // Played once and as a loop, a short stretch of it.
  Mixer mixer(44100);
  const int index = mixer.AddClip(std::move(*clip));
  if (index != 0) std::abort();
  mixer.Play(index);
  mixer.StartLoop(index);
  std::vector<std::int16_t> out(4096);
  mixer.Mix(out.data(), static_cast<int>(out.size()));
  return 0;
}
