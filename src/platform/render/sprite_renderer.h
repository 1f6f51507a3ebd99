// A sprite drawn as a flat quad in the world (backgrounds): simple or tiled.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/math/color.h"
#include "platform/render/renderer.h"

namespace lapdash {

struct Image;

// How a sprite fills its drawn size.
enum class SpriteDrawMode : std::uint8_t {
  Simple,  // the whole sprite stretched over the drawn size
  Tiled,   // the sprite repeated at its own size (pixelsPerUnit) to fill the drawn size
};

// Draws a PNG sprite on the object's local x-y plane, facing its -z (towards a camera that looks
// along +z), centred on the object and sized by its scale.
class SpriteRenderer : public Renderer {
 public:
  // The sprite's resource path ("Backgrounds/sky"), as Resources::LoadSprite takes it.
  std::string sprite;
  // Simple or tiled.
  SpriteDrawMode drawMode = SpriteDrawMode::Simple;
  // The drawn width and height, units; zero takes the sprite's own size (pixelsPerUnit).
  std::array<float, 2> size = {0.0f, 0.0f};
  // Tint, multiplied with the sprite's pixels.
  Color color = Color::White();
  // Sprite pixels per unit: the size of one tile in tiled mode and the default drawn size.
  float pixelsPerUnit = 100.0f;

  // The decoded sprite (cached by Resources), or null when the path does not load.
  const Image* GetImage();
  // The drawn width and height in local units (size, or the sprite's own size).
  std::array<float, 2> DrawnSize();

 private:
  std::string loadedPath_;
  const Image* image_ = nullptr;
  bool loadTried_ = false;
};

}  // namespace lapdash
