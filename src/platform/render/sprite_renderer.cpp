#include "platform/render/sprite_renderer.h"

#include "platform/res/resources.h"

namespace lapdash {

const Image* SpriteRenderer::GetImage() {
  // The path is a public field that game code may change at any time.
  if (!loadTried_ || loadedPath_ != sprite) {
    loadTried_ = true;
    loadedPath_ = sprite;
    image_ = sprite.empty() ? nullptr : Resources::LoadImage(sprite);
  }
  return image_;
}

std::array<float, 2> SpriteRenderer::DrawnSize() {
  if (size[0] > 0 && size[1] > 0) return size;
  const Image* image = GetImage();
  const float ppu = pixelsPerUnit > 0 ? pixelsPerUnit : 100.0f;
  if (!image) return {1.0f, 1.0f};
  return {static_cast<float>(image->width) / ppu, static_cast<float>(image->height) / ppu};
}

}  // namespace lapdash
