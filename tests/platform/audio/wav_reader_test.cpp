// The WAV reader: the files the recipe writes, and a table of bad files, each one error line.
#include "platform/audio/wav_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/audio/sound_cues.h"

namespace lapdash::testing {
namespace {

void Put16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
void Put32(std::string& s, unsigned v) {
  Put16(s, v & 0xffff);
  Put16(s, v >> 16);
}

std::string FormatChunk(unsigned format = 1, unsigned channels = 1, unsigned rate = 22050,
                        unsigned bits = 16, unsigned size = 16) {
  std::string s = "fmt ";
  Put32(s, size);
  Put16(s, format);
  Put16(s, channels);
  Put32(s, rate);
  Put32(s, rate * channels * bits / 8);
  Put16(s, channels * bits / 8);
  Put16(s, bits);
  s.resize(8 + size, '\0');
  return s;
}

std::string DataChunk(const std::string& bytes, unsigned claimed = 0xffffffffu) {
  std::string s = "data";
  Put32(s, claimed == 0xffffffffu ? static_cast<unsigned>(bytes.size()) : claimed);
  return s + bytes;
}

std::string Riff(const std::string& chunks) {
  std::string s = "RIFF";
  Put32(s, static_cast<unsigned>(4 + chunks.size()));
  return s + "WAVE" + chunks;
}

const std::string kSamples = std::string("\x01\x00\xff\xff\x00\x80", 6);  // 1, -1, -32768

TEST(WavReader, ReadsMonoSixteenBitPcmAndSkipsOtherChunks) {
  std::string error;
  // An odd-sized chunk before the data is padded to an even length.
  const std::string list = std::string(
      "LIST\x03\x00\x00\x00"
      "abc\0",
      12);
  auto clip = ReadWavBytes("a.wav", Riff(FormatChunk() + list + DataChunk(kSamples)), error);
  ASSERT_TRUE(clip) << error;
  EXPECT_EQ(clip->sampleRate, 22050);
  EXPECT_EQ(clip->samples, (std::vector<std::int16_t>{1, -1, -32768}));
  // A trailing odd byte of the data is not a sample.
  clip = ReadWavBytes("a.wav", Riff(FormatChunk(1, 1, 44100) + DataChunk(kSamples + "x")), error);
  ASSERT_TRUE(clip) << error;
  EXPECT_EQ(clip->samples.size(), 3u);
}

TEST(WavReader, EveryBadFileIsOneLineAndNoSound) {
  struct Row {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  const Row rows[] = {
      {"empty", "", "no RIFF WAVE header"},
      {"another format",
       "RIFF\x04\x00\x00\x00"
       "AVI ",
       "no RIFF WAVE header"},
      {"no chunks", Riff(""), "no format chunk"},
      {"data only", Riff(DataChunk(kSamples)), "no format chunk"},
      {"format only", Riff(FormatChunk()), "no data chunk"},
      {"chunk past the end", Riff(FormatChunk() + DataChunk(kSamples, 1000)),
       "the chunk \"data\" runs past the end"},
      {"chunk id with control bytes",
       Riff(FormatChunk() + std::string("da\n\"\x40\x00\x00\x00", 8) + kSamples),
       "the chunk \"da\\x0a\\x22\" runs past the end"},
      {"huge chunk size", Riff(FormatChunk() + DataChunk(kSamples, 0xfffffff0u)),
       "the chunk \"data\" runs past the end"},
      {"short format", Riff(FormatChunk(1, 1, 22050, 16, 14) + DataChunk(kSamples)),
       "the format chunk is too short"},
      {"float", Riff(FormatChunk(3, 1, 22050, 32) + DataChunk(kSamples)), "format 3, not PCM"},
      {"stereo", Riff(FormatChunk(1, 2) + DataChunk(kSamples)), "2 channels, not mono"},
      {"no channels", Riff(FormatChunk(1, 0) + DataChunk(kSamples)), "0 channels, not mono"},
      {"8-bit", Riff(FormatChunk(1, 1, 22050, 8) + DataChunk(kSamples)),
       "8-bit samples, not 16-bit"},
      {"rate 0", Riff(FormatChunk(1, 1, 0) + DataChunk(kSamples)),
       "sample rate 0, not 8000 to 96000"},
      {"rate too high", Riff(FormatChunk(1, 1, 192000) + DataChunk(kSamples)),
       "sample rate 192000, not 8000 to 96000"},
      {"no samples", Riff(FormatChunk() + DataChunk("")), "no samples"},
      {"one byte", Riff(FormatChunk() + DataChunk("x")), "no samples"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string error;
    EXPECT_FALSE(ReadWavBytes("bad.wav", row.bytes, error));
    EXPECT_EQ(error, std::string("bad.wav: not a sound file (") + row.reason + ")");
  }
  std::string error;
  EXPECT_FALSE(ReadWavFile("/nonexistent/x.wav", error));
  EXPECT_EQ(error.rfind("/nonexistent/x.wav: cannot read the file", 0), 0u) << error;
}

// Every cue's file is there, reads, is short enough for an effect or long enough for a loop,
// and stays inside the sizes the recipe promises.
TEST(WavReader, TheShippedSoundsAreSmallCleanMonoFiles) {
  const std::string folder = std::string(LAPDASH_SOURCE_DIR) + "/assets/Resources/Sounds/";
  std::size_t total = 0;
  for (std::string_view name : cue::kAll) {
    SCOPED_TRACE(std::string(name));
    std::string error;
    auto clip = ReadWavFile(folder + std::string(name) + ".wav", error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->sampleRate, 22050);
    const double seconds = static_cast<double>(clip->samples.size()) / clip->sampleRate;
    if (name.starts_with("music_")) {
      EXPECT_GE(seconds, 16.0);
      EXPECT_LE(seconds, 30.0);
      // A loop's end runs into its start in a step like those inside it: within the biggest
      // 1% of its own steps.
      std::vector<int> steps;
      for (std::size_t i = 1; i < clip->samples.size(); ++i)
        steps.push_back(std::abs(clip->samples[i] - clip->samples[i - 1]));
      std::sort(steps.begin(), steps.end());
      EXPECT_LE(std::abs(clip->samples.front() - clip->samples.back()),
                steps[steps.size() * 99 / 100]);
    } else {
      EXPECT_LE(seconds, 2.0);
      // One-shots start and end in silence: no click.
      EXPECT_LE(std::abs(clip->samples.front()), 64);
      EXPECT_LE(std::abs(clip->samples.back()), 64);
    }
    int peak = 0;
    for (std::int16_t v : clip->samples)
      peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_LT(peak, 32000) << "no clipping";
    EXPECT_GT(peak, 8000) << "loud enough to hear";
    total += clip->samples.size() * 2;
  }
  EXPECT_LT(total, 3u << 20);
}

}  // namespace
}  // namespace lapdash::testing
