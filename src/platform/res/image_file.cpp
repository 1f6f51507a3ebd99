/*
 * Turns PNG files or bytes into RGBA pixels, and pixels back into PNG files, through the stb
 * libraries. Reading from disk loads the whole file and passes it to the in-memory reader, which
 * walks the chunk layout first and calls the decoder only when that walk succeeds. A failure
 * returns false with one error line that starts with the file name, and a failed read leaves the
 * image as it was.
 */
#include "platform/res/image_file.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace lapdash {

namespace {

// Each byte is widened before its shift, because a plain byte would promote to signed int and 0x89
// << 24 does not fit there. Bytes 00 00 01 0D give 269.
std::uint32_t BigEndian32(const unsigned char* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

// The decoder's reason as it goes into an error line: it may quote bytes of the file (the type
// of an unknown chunk), which may be line breaks or other control characters.
std::string Printable(std::string_view reason) {
  std::string out(reason.substr(0, 80));
  for (char& c : out) {
    // The cast matters where char is signed: bytes from 0x80 up would otherwise compare as
    // negative.
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  }
  return out;
}

// Checks what the decoder takes on trust: the PNG signature, an IHDR chunk first with a size the
// engine takes, and chunks that lie inside the file up to the first image-data (IDAT) chunk,
// which must hold data. The reason in why when it is not so.
bool CheckPngLayout(const std::vector<unsigned char>& bytes, std::string& why) {
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.empty()) {
    why = "the file is empty";
    return false;
  }
  if (bytes.size() < sizeof kSignature ||
      !std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin())) {
    why = "no PNG signature";
    return false;
  }
  // Offset of the current chunk's length field. It never passes the end of bytes, so the unsigned
  // subtractions below cannot wrap.
  std::size_t at = sizeof kSignature;
  bool first = true;
  for (;;) {
    // Each chunk: length, type, data, CRC.
    if (bytes.size() - at < 12) {
      why = first ? "no IHDR chunk" : "the file ends before any image data";
      return false;
    }
    const std::uint32_t length = BigEndian32(&bytes[at]);
    const std::string_view type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
    // Comparing with the space left avoids a sum that could overflow. In a 60-byte file with at =
    // 33, a chunk may hold at most 15 data bytes.
    if (length > INT32_MAX || length > bytes.size() - at - 12) {
      why = "the chunk at byte " + std::to_string(at) + " runs past the end of the file";
      return false;
    }
    if (first) {
      if (type != "IHDR" || length != 13) {
        why = "the first chunk is not an IHDR chunk";
        return false;
      }
      // Chunk data starts 8 bytes in, after length and type; the length test above ensures that
      // both size fields are there.
      const std::uint32_t width = BigEndian32(&bytes[at + 8]);
      const std::uint32_t height = BigEndian32(&bytes[at + 12]);
      if (width == 0 || height == 0 || width > kMaxPngSide || height > kMaxPngSide) {
        why = "its size " + std::to_string(width) + "x" + std::to_string(height) + " is not 1 to " +
              std::to_string(kMaxPngSide) + " pixels a side";
        return false;
      }
      first = false;
    } else if (type == "IDAT") {
      if (length == 0) {
        why = "its first image-data chunk is empty";
        return false;
      }
      // The walk ends at the first image data; later chunks are left to the decoder.
      return true;
    } else if (type == "IEND") {
      why = "it has no image data";
      return false;
    }
    // The 12 covers length, type and CRC, so the 13-byte IHDR chunk at 8 leads to the next chunk
    // at 33.
    at += 12 + std::size_t{length};
  }
}

}  // namespace

bool ReadPngFile(const std::string& file, Image& image, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file + ": cannot read the file";
    return false;
  }
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
  return ReadPngBytes(file, bytes, image, error);
}

bool ReadPngBytes(const std::string& file, const std::vector<unsigned char>& bytes, Image& image,
                  std::string& error) {
  // The decoder takes the byte count as an int.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
    error = file + ": the file is too large";
    return false;
  }
  std::string why;
  if (!CheckPngLayout(bytes, why)) {
    error = file + ": not a readable PNG image (" + why + ")";
    return false;
  }
  int width = 0, height = 0, channels = 0;
  // The final 4 asks for RGBA whatever the file holds; channels only receives the file's own
  // count.
  unsigned char* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()),
                                                &width, &height, &channels, 4);
  if (!pixels) {
    const char* reason = stbi_failure_reason();
    error = file + ": not a readable PNG image";
    if (reason && *reason) error += " (" + Printable(reason) + ")";
    return false;
  }
  image.width = width;
  image.height = height;
  image.rgba.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
  stbi_image_free(pixels);
  ++image.version;
  return true;
}

bool WritePngFile(const std::string& file, const Image& image, std::string& error) {
  // A negative side merely wraps in this unsigned product; the sign tests in the condition below
  // refuse it.
  const std::size_t expected = static_cast<std::size_t>(image.width) * image.height * 4;
  if (image.width <= 0 || image.height <= 0 || image.rgba.size() != expected) {
    error = file + ": the image has no pixels to write";
    return false;
  }
  if (!stbi_write_png(file.c_str(), image.width, image.height, 4, image.rgba.data(),
                      image.width * 4)) {
    error = file + ": cannot write the PNG file";
    return false;
  }
  return true;
}

}  // namespace lapdash
