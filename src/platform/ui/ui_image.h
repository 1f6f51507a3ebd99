// A UI image: a sprite (or a solid rectangle) tinted by its colour.
#pragma once

#include <memory>
#include <string>

#include "platform/res/image.h"
#include "platform/ui/ui_graphic.h"

namespace lapdash {

// Draws its sprite stretched over its rectangle (or fitted inside it, with preserveAspect),
// multiplied by its colour; without a sprite (or when the sprite does not load) a solid
// rectangle of its colour.
class UiImage : public UiGraphic {
 public:
  std::string sprite;  // resource path ("YeniLig/Aktif/Episodes"), empty for a solid rectangle
  bool preserveAspect = false;  // fit the sprite inside the rectangle, centred, keeping its shape

  // Shows the sprite at a resource path (empty: a solid rectangle).
  void SetSprite(const std::string& path) { sprite = path; }
  // The sprite's resource path.
  const std::string& Sprite() const { return sprite; }
  // Shows pixels game code decoded itself (a downloaded picture) instead of the sprite; null
  // goes back to the sprite. The image is kept while it is shown.
  void SetPicture(std::shared_ptr<const Image> picture) { picture_ = std::move(picture); }
  // The pixels SetPicture gave, or null.
  const Image* Picture() const { return picture_.get(); }

 private:
  std::shared_ptr<const Image> picture_;
};

// Registers the "Image" kind.
void RegisterUiImageKind();

}  // namespace lapdash
