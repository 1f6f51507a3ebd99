// Fuzzes the sound settings reader: the bytes as the settings file. A file refused gets one short
// error line; a file read holds a volume 0 to 100, and saved it reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/audio/audio_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lapdash;
  static const bool ready = [] {
    fuzz::QuietLog();
    return true;
  }();
  (void)ready;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto settings = ParseAudioSettings("audio.json", text, error);
  if (!settings) {
    fuzz::CheckErrorLine(error);
    // The file reader gives the defaults and keeps the bad file aside.
    const std::filesystem::path dir = fuzz::ScratchDir() / "audio";
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    const std::string path = fuzz::WriteScratch("audio/audio.json", data, size);
    if (!(LoadAudioSettings(path) == AudioSettings{})) std::abort();
    if (std::filesystem::exists(path)) std::abort();
    return 0;
  }
  if (settings->volume < 0 || settings->volume > 100) std::abort();
  const std::string path = (fuzz::ScratchDir() / "saved.json").string();
  if (!SaveAudioSettings(path, *settings, error)) std::abort();
  if (!(LoadAudioSettings(path) == *settings)) std::abort();
  return 0;
}
