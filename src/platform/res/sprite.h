// A sprite resource: a PNG under Resources/ found by its path, with its size in pixels.
#pragma once

#include <string>

namespace lapdash {

// A PNG image resource as found on disk; the renderer decodes the file when it draws it.
struct Sprite {
  // The resource path it was asked for ("Ui/Icons/coin").
  std::string path;
  // The PNG file on disk.
  std::string file;
  // Width in pixels, from the PNG header.
  int width = 0;
  // Height in pixels, from the PNG header.
  int height = 0;
};

}  // namespace lapdash
