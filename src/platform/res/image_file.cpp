#include "platform/res/image_file.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace lapdash {

bool ReadPngFile(const std::string& file, Image& image, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file + ": cannot read the file";
    return false;
  }
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
    error = file + ": the file is too large";
    return false;
  }
  int width = 0, height = 0, channels = 0;
  unsigned char* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()),
                                                &width, &height, &channels, 4);
  if (!pixels) {
    const char* reason = stbi_failure_reason();
    error = file + ": not a readable PNG image";
    if (reason && *reason) error += std::string(" (") + reason + ")";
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
