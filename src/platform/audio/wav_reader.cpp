#include "platform/audio/wav_reader.h"

#include <cstring>

#include "platform/json/json_file.h"

namespace lapdash {
namespace {

std::uint32_t U32(std::string_view b, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t U16(std::string_view b, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// A chunk id as the error line shows it: printable ASCII kept, any other byte as \xNN.
std::string ShownId(std::string_view id) {
  static const char kHex[] = "0123456789abcdef";
  std::string shown;
  for (const char c : id) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\') {
      shown += c;
    } else {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 15];
    }
  }
  return shown;
}

}  // namespace

std::optional<SoundClip> ReadWavBytes(const std::string& path, std::string_view bytes,
                                      std::string& error) {
  auto fail = [&](const std::string& why) -> std::optional<SoundClip> {
    error = path + ": not a sound file (" + why + ")";
    return std::nullopt;
  };
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
    return fail("no RIFF WAVE header");
  }
  bool haveFormat = false;
  std::string_view data;
  bool haveData = false;
  int rate = 0;
  // Chunks: a 4-byte id, a 4-byte size, the body, a pad byte after an odd size.
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string_view id = bytes.substr(at, 4);
    const std::uint32_t size = U32(bytes, at + 4);
    const std::size_t body = at + 8;
    if (size > bytes.size() - body)
      return fail("the chunk \"" + ShownId(id) + "\" runs past the end");
    if (id == "fmt ") {
      if (size < 16) return fail("the format chunk is too short");
      const std::uint16_t format = U16(bytes, body);
      const std::uint16_t channels = U16(bytes, body + 2);
      const std::uint32_t sampleRate = U32(bytes, body + 4);
      const std::uint16_t bits = U16(bytes, body + 14);
      if (format != 1) return fail("format " + std::to_string(format) + ", not PCM");
      if (channels != 1) return fail(std::to_string(channels) + " channels, not mono");
      if (bits != 16) return fail(std::to_string(bits) + "-bit samples, not 16-bit");
      if (sampleRate < 8000 || sampleRate > 96000) {
        return fail("sample rate " + std::to_string(sampleRate) + ", not 8000 to 96000");
      }
      rate = static_cast<int>(sampleRate);
      haveFormat = true;
    } else if (id == "data" && !haveData) {
      data = bytes.substr(body, size);
      haveData = true;
    }
    at = body + size + (size % 2);
  }
  if (!haveFormat) return fail("no format chunk");
  if (!haveData) return fail("no data chunk");
  const std::size_t count = data.size() / 2;
  if (count == 0) return fail("no samples");
  if (count > kMaxWavSamples) return fail("longer than 10 minutes");
  SoundClip clip;
  clip.sampleRate = rate;
  clip.samples.resize(count);
  for (std::size_t i = 0; i < count; ++i)
    clip.samples[i] = static_cast<std::int16_t>(U16(data, 2 * i));
  return clip;
}

std::optional<SoundClip> ReadWavFile(const std::string& path, std::string& error) {
  std::string bytes;
  if (!ReadTextFile(path, bytes, error)) return std::nullopt;
  return ReadWavBytes(path, bytes, error);
}

}  // namespace lapdash
