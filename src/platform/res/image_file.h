// PNG files to and from Image pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/res/image.h"

namespace lapdash {

// The largest width and height of a PNG image the engine reads (as the largest window).
constexpr std::uint32_t kMaxPngSide = 16384;

// Decodes a PNG file into RGBA pixels; false (with error set to one line) when it cannot. The
// file's layout is checked before it reaches the decoder: an empty file, another format, a first
// chunk other than IHDR, a size past kMaxPngSide, chunks running past the end before the image
// data, or an empty first image-data chunk are refused.
bool ReadPngBytes(const std::string& file, const std::vector<unsigned char>& bytes, Image& image,
                  std::string& error);

// Decodes a PNG file into RGBA pixels; false (with error set to one line) when it cannot.
bool ReadPngFile(const std::string& file, Image& image, std::string& error);

// Writes RGBA pixels as a PNG file; false (with error set to one line) when it cannot.
bool WritePngFile(const std::string& file, const Image& image, std::string& error);

}  // namespace lapdash
