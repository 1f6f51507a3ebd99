// Fuzzes the PNG reader: the bytes as a PNG file, checked and decoded. The decoder is built into
// this target (stb_image.cpp) so that the sanitizers see inside it too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/res/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lapdash;
  // Images of many pixels are taken (up to kMaxPngSide a side) but only cost the fuzzer time:
  // their pixels are allocated before the decoder finds the data short.
  if (size >= 24) {
    const auto side = [&](std::size_t at) {
      return std::uint64_t{data[at]} << 24 | std::uint64_t{data[at + 1]} << 16 |
             std::uint64_t{data[at + 2]} << 8 | data[at + 3];
    };
    if (side(16) * side(20) > 1024 * 1024) return -1;
  }
  const std::vector<unsigned char> bytes(data, data + size);
  Image image;
  std::string error;
  if (!ReadPngBytes("fuzzed.png", bytes, image, error)) {
    lapdash::fuzz::CheckErrorLine(error);
    return 0;
  }
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    std::abort();
  }
  return 0;
}
