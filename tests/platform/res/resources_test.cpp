/*
 * Builds small PNG files byte by byte and checks how asset lookups and PNG reading treat good,
 * damaged and unsafe input. The byte helpers stack up: integers and checksums go into chunks, and
 * chunks into a header or a whole one-pixel file, which tests then cut or splice to break one
 * thing at a time. Each test gets its own temp folder as the process-wide asset root, so files
 * must be written after the fixture's setup and before the lookup. Error-level log lines are
 * collected along the way, letting tests check both the answer and what was reported.
 */
#include "platform/res/resources.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "platform/res/image_file.h"

namespace lapdash {
namespace {

namespace fs = std::filesystem;

// Bitwise CRC-32 in the low-bit-first form that PNG uses: the register starts as all ones and is
// inverted at the end.
uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    // The cast matters where char is signed: 0x89 would otherwise sign-extend and flip the upper
    // 24 bits too.
    crc ^= static_cast<unsigned char>(c);
    // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the polynomial
    // is applied exactly when the bit shifted out is 1.
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

void AppendBigEndian(std::string& out, uint32_t value) {
  // Highest byte first, whatever the host's byte order: 300 is 0x12C and becomes 00 00 01 2C.
  for (int shift = 24; shift >= 0; shift -= 8)
    out += static_cast<char>((value >> shift) & 0xFF);
}

// The start of a PNG file: the signature and a valid IHDR chunk (8-bit RGBA).
std::string PngHeader(uint32_t width, uint32_t height) {
  std::string chunk = "IHDR";
  AppendBigEndian(chunk, width);
  AppendBigEndian(chunk, height);
  // The explicit length keeps the three zero bytes, at which a plain C string would end.
  chunk += std::string("\x08\x06\x00\x00\x00", 5);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  // 13 counts the IHDR data alone: 4 bytes of width, 4 of height and the 5 above. With the 8-byte
  // signature, length, type and CRC the header comes to 33 bytes, which the offsets used in the
  // tests rely on.
  AppendBigEndian(png, 13);
  png += chunk;
  AppendBigEndian(png, Crc32(chunk));
  return png;
}

// A chunk: length, type, data, CRC of type and data.
std::string Chunk(const std::string& type, const std::string& data) {
  std::string chunk;
  AppendBigEndian(chunk, static_cast<uint32_t>(data.size()));
  chunk += type + data;
  AppendBigEndian(chunk, Crc32(type + data));
  return chunk;
}

// The zlib stream of bytes in one stored (uncompressed) block.
std::string Stored(const std::string& bytes) {
  // Two bytes of zlib header, then the block byte that marks a final, stored block.
  std::string z("\x78\x01\x01", 3);
  // A stored block holds its length in 16 bits, so bytes must not exceed 65535.
  const auto n = static_cast<uint16_t>(bytes.size());
  // The length goes low byte first, followed by its complement, unlike the big-endian PNG fields:
  // 5 bytes give 05 00 FA FF.
  z += static_cast<char>(n & 0xFF);
  z += static_cast<char>(n >> 8);
  z += static_cast<char>(~n & 0xFF);
  z += static_cast<char>((~n >> 8) & 0xFF);
  z += bytes;
  // Adler-32 of the uncompressed bytes, which ends a zlib stream. For the one-pixel row 00 FF 00
  // 00 80, a ends at 384 and b at 1153, so 04 81 01 80 is appended.
  uint32_t a = 1, b = 0;
  for (const char c : bytes) {
    a = (a + static_cast<unsigned char>(c)) % 65521;
    b = (b + a) % 65521;
  }
  AppendBigEndian(z, b << 16 | a);
  return z;
}

// A whole 1x1 RGBA PNG file of one red, half-transparent pixel.
std::string OnePixelPng(const std::string& beforeData = "") {
  // The row's first byte, 0, is its PNG filter type (none); the four after it are the pixel's red,
  // green, blue and alpha. Whatever is passed as beforeData lands between IHDR and IDAT.
  return PngHeader(1, 1) + beforeData +
         Chunk("IDAT", Stored(std::string("\x00\xff\x00\x00\x80", 5))) + Chunk("IEND", "");
}

// A Resources folder in a fresh temp folder, set as the root while the test runs.
class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so pattern has to be a writable string and holds the real
    // folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "lapdash-res-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    assets_ = pattern;
    // Read before SetRoot replaces it, so that TearDown can put the old root back.
    oldRoot_ = Resources::Root();
    Resources::SetRoot(assets_.string());
    SetLogFile("");
    sink_ = AddLogSink([this](LogLevel level, std::string_view text) {
      if (level == LogLevel::Error) errors_.emplace_back(text);
    });
  }

  void TearDown() override {
    // The sink's lambda holds this, so it must be gone before the fixture is destroyed.
    RemoveLogSink(sink_);
    Resources::SetRoot(oldRoot_);
    std::error_code ec;
    fs::remove_all(assets_, ec);
  }

  // Writes bytes to file below <assets>/Resources, making its folders.
  void Write(const std::string& file, const std::string& bytes) {
    const fs::path full = assets_ / "Resources" / file;
    fs::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed ASSERT here returns from this helper only; the calling test carries on.
    ASSERT_TRUE(out.good()) << full;
  }

  fs::path assets_;
  std::string oldRoot_;
  int sink_ = 0;
  std::vector<std::string> errors_;
};

TEST_F(ResourcesTest, TextIsFoundByEachExtensionInOrder) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    std::string path;
    std::string expected;
  };
  // Files stay in the folder from one case to the next, so each case uses names of its own. The
  // two Both cases fix the order: .txt wins over .json, and .json over .bytes. An empty file must
  // still answer a value, and the blob shows that zero and non-UTF-8 bytes come through unchanged.
  const std::vector<Case> cases = {
      {{{"Texts/intro.txt", "Merhaba, koşucu!\n"}}, "Texts/intro", "Merhaba, koşucu!\n"},
      {{{"Levels/Sub/one.json", R"({"laps": 3})"}}, "Levels/Sub/one", R"({"laps": 3})"},
      {{{"Data/blob.bytes", std::string("a\0b\xff", 4)}}, "Data/blob", std::string("a\0b\xff", 4)},
      {{{"Texts/empty.txt", ""}}, "Texts/empty", ""},
      {{{"Both/a.json", "json"}, {"Both/a.txt", "txt"}, {"Both/a.bytes", "bytes"}},
       "Both/a",
       "txt"},
      {{{"Both/b.bytes", "bytes"}, {"Both/b.json", "json"}}, "Both/b", "json"},
      {{{"top.txt", "at the top"}}, "top", "at the top"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    for (const auto& [file, bytes] : c.files)
      Write(file, bytes);
    const auto text = Resources::LoadText(c.path);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.expected);
  }
  EXPECT_TRUE(errors_.empty());
}

TEST_F(ResourcesTest, MissingTextAnswersNoneWithOneErrorLine) {
  Write("Texts/other.txt", "x");
  fs::create_directories(assets_ / "Resources" / "Texts" / "folder.txt");  // a folder is no text
  // The last path names a file that exists, yet finds nothing: callers leave the extension out.
  for (const std::string path : {"Texts/intro", "Texts/folder", "Texts/other.txt"}) {
    SCOPED_TRACE(path);
    errors_.clear();
    EXPECT_FALSE(Resources::LoadText(path).has_value());
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find(path), std::string::npos) << errors_[0];
  }
}

TEST_F(ResourcesTest, SpriteSizeComesFromThePngHeader) {
  // Sizes over 255 and unequal sides catch byte-order and width/height mix-ups.
  Write("Ui/Icons/coin.png", PngHeader(300, 2) + "rest of the file is not read");
  const auto sprite = Resources::LoadSprite("Ui/Icons/coin");
  ASSERT_TRUE(sprite.has_value());
  EXPECT_EQ(sprite->width, 300);
  EXPECT_EQ(sprite->height, 2);
  EXPECT_EQ(sprite->path, "Ui/Icons/coin");
  EXPECT_EQ(fs::path(sprite->file), assets_ / "Resources" / "Ui/Icons/coin.png");
  EXPECT_TRUE(errors_.empty());

  // 0x7FFFFFFF is the largest height accepted here; 0x80000000 is among the refused files in the
  // next test.
  Write("big.png", PngHeader(0x12345, 0x7FFFFFFF));
  const auto big = Resources::LoadSprite("big");
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(big->width, 0x12345);
  EXPECT_EQ(big->height, 0x7FFFFFFF);
}

TEST_F(ResourcesTest, FilesThatAreNotPngsAreRefused) {
  std::string notIhdr = PngHeader(4, 4);
  // The chunk type sits at offset 12, after the 8-byte signature and 4-byte length.
  notIhdr.replace(12, 4, "IDAT");
  // The JPEG and text cases are longer than a 33-byte PNG header, so their length alone does not
  // give them away. The truncated one stops at byte 20, right after the width.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"text", "just some text, long enough to fill a PNG header"},
      {"jpeg", std::string("\xff\xd8\xff\xe0\x00\x10JFIF", 10) + std::string(40, '\0')},
      {"signature_only", std::string("\x89PNG\r\n\x1a\n", 8)},
      {"truncated_ihdr", PngHeader(4, 4).substr(0, 20)},
      {"first_chunk_not_ihdr", notIhdr},
      {"zero_width", PngHeader(0, 4)},
      {"too_high", PngHeader(4, 0x80000000u)},
      {"empty", ""},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    Write("Bad/" + name + ".png", bytes);
    errors_.clear();
    EXPECT_FALSE(Resources::LoadSprite("Bad/" + name).has_value());
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("Bad/" + name), std::string::npos) << errors_[0];
  }
}

TEST_F(ResourcesTest, PngFilesAreCheckedBeforeTheyReachTheDecoder) {
  const fs::path dir = assets_ / "png";
  fs::create_directories(dir);
  auto read = [&](const std::string& name, const std::string& bytes, Image& image,
                  std::string& error) {
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // ReadPngFile opens it.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return ReadPngFile((dir / name).string(), image, error);
  };
  Image image;
  std::string error;
  ASSERT_TRUE(read("good.png", OnePixelPng(), image, error)) << error;
  EXPECT_EQ(image.width, 1);
  EXPECT_EQ(image.rgba, (std::vector<unsigned char>{0xff, 0x00, 0x00, 0x80}));
  // An empty first image-data chunk misled the decoder into arithmetic on a null pointer, even
  // with data in a later chunk.
  ASSERT_TRUE(read("later.png", OnePixelPng(Chunk("tEXt", std::string("a\0b", 3))), image, error))
      << error;

  const std::string good = OnePixelPng();
  // Most cases splice the 73-byte good file: 33 bytes of header, 28 of IDAT and 12 of IEND.
  // Cutting 20 bytes after the header leaves 12 of the 16 data bytes that IDAT declares; dropping
  // the last 12 swaps IEND for another chunk.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "the file is empty"},
      {std::string("\xff\xd8\xff\xe0\x00\x10JFIF", 10) + std::string(40, '\0'), "no PNG signature"},
      {PngHeader(1, 1) + Chunk("IDAT", "") + good.substr(PngHeader(1, 1).size()),
       "its first image-data chunk is empty"},
      {PngHeader(1, 1) + Chunk("IEND", ""), "it has no image data"},
      {PngHeader(1, 1), "the file ends before any image data"},
      {good.substr(0, PngHeader(1, 1).size() + 20), "runs past the end of the file"},
      {PngHeader(20000, 1) + good.substr(PngHeader(1, 1).size()), "is not 1 to 16384 pixels"},
      {PngHeader(1, 1).substr(0, 8) + Chunk("IDAT", "x"), "the first chunk is not an IHDR"},
      // The decoder quotes an unknown chunk's type, here with a line break, in its reason.
      {good.substr(0, good.size() - 12) + Chunk("IE\nD", ""), "IE?D PNG chunk not known"},
  };
  for (const auto& [bytes, reason] : cases) {
    SCOPED_TRACE(reason);
    EXPECT_FALSE(read("bad.png", bytes, image, error));
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(error.rfind((dir / "bad.png").string() + ": not a readable PNG image (", 0), 0u)
        << error;
    EXPECT_NE(error.find(reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST_F(ResourcesTest, MissingSpriteAnswersNoneWithOneErrorLine) {
  // A file of the right name but with a text extension does not count as a sprite.
  Write("Ui/coin.txt", "not a sprite");
  EXPECT_FALSE(Resources::LoadSprite("Ui/coin").has_value());
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("Ui/coin"), std::string::npos) << errors_[0];
}

TEST_F(ResourcesTest, UnsafePathsAreRefusedBeforeTouchingFiles) {
  // Each refused path would find a file if it reached the file system.
  {
    // These lie one level above Resources, where "../secret" would lead. The enclosing block
    // closes both streams, so the files are complete before any lookup.
    std::ofstream secret(assets_ / "secret.txt");
    secret << "outside Resources";
    std::ofstream secretPng(assets_ / "secret.png", std::ios::binary);
    secretPng << PngHeader(1, 1);
  }
  Write("Texts/a.txt", "a");
  Write("Texts/a.png", PngHeader(1, 1));
  // On POSIX a backslash is an ordinary character, so this is one file directly in Resources, not
  // a file in Texts.
  Write("Texts\\a.txt", "backslash name");
  Write("Texts\\a.png", PngHeader(1, 1));
  const std::string absolute = (assets_ / "secret").string();
  // The last two paths carry an explicit length to keep their zero byte; a C file call would stop
  // there and see "Texts/a".
  const std::vector<std::string> paths = {
      "",
      absolute,
      "../secret",
      "Texts/../../secret",
      "Texts/..",
      "..",
      "Texts\\a",
      std::string("Texts/a\0.png", 12),
      std::string("Texts/a\0", 8),
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    errors_.clear();
    EXPECT_FALSE(Resources::LoadText(path).has_value());
    EXPECT_FALSE(Resources::LoadSprite(path).has_value());
    // One line from each of the two loaders.
    EXPECT_EQ(errors_.size(), 2u);
    for (const std::string& line : errors_) {
      EXPECT_NE(line.find("refused"), std::string::npos) << line;
    }
  }
  // The same folder is reachable by a safe path, so the refusals above are the check at work.
  EXPECT_EQ(Resources::LoadText("Texts/a"), "a");
}

}  // namespace
}  // namespace lapdash
