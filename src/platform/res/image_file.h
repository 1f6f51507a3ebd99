// PNG files to and from Image pixels.
#pragma once

#include <string>

#include "platform/res/image.h"

namespace lapdash {

// Decodes a PNG file into RGBA pixels; false (with error set to one line) when it cannot.
bool ReadPngFile(const std::string& file, Image& image, std::string& error);

// Writes RGBA pixels as a PNG file; false (with error set to one line) when it cannot.
bool WritePngFile(const std::string& file, const Image& image, std::string& error);

}  // namespace lapdash
