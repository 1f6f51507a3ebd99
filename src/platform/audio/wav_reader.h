// Reads the game's sound files: RIFF WAVE, 16-bit PCM, mono, 8 to 96 kHz.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lapdash {

// A decoded sound: mono samples at a rate.
struct SoundClip {
  int sampleRate = 0;
  std::vector<std::int16_t> samples;
};

// The longest sound read: 10 minutes at 96 kHz (bigger claims are refused before any allocation).
inline constexpr std::size_t kMaxWavSamples = 96000u * 600u;

// Decodes WAV bytes that came from path (for the error line only). On any fault (not RIFF WAVE,
// no "fmt " or "data" chunk, a chunk past the end, another format, channel count, sample size
// or rate, no samples, too long) nothing and error is one line "PATH: not a sound file (...)".
std::optional<SoundClip> ReadWavBytes(const std::string& path, std::string_view bytes,
                                      std::string& error);

// Reads the WAV file at path; a file that cannot be read is "PATH: cannot read the file (...)".
std::optional<SoundClip> ReadWavFile(const std::string& path, std::string& error);

}  // namespace lapdash
