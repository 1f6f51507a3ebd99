// Decoded pixels: a PNG resource, or an image the engine makes (the font atlas).
#pragma once

#include <cstdint>
#include <vector>

namespace lapdash {

// An RGBA image, 8 bits per channel, rows from the top. Whoever changes the pixels bumps
// version so that the renderer uploads them again.
struct Image {
  // Width in pixels.
  int width = 0;
  // Height in pixels.
  int height = 0;
  // width * height * 4 bytes: red, green, blue, alpha.
  std::vector<std::uint8_t> rgba;
  // Changes whenever the pixels change.
  std::uint32_t version = 0;
};

}  // namespace lapdash
