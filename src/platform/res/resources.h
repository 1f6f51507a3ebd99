// Resources by path: texts and sprites under <assets>/Resources, named "Folder/Sub/name" without
// an extension. Paths come from scene files and game code, so every path is checked before it
// touches the disk: it never leads out of the Resources folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/res/image.h"
#include "platform/res/sprite.h"

namespace lapdash {

// Finds and loads resources by path; a failed load logs one error line and answers none.
class Resources {
 public:
  // Sets the assets folder; resources are read from its Resources/ subfolder.
  static void SetRoot(std::string assetsDir);

  // The assets folder: SetRoot's, else $LAPDASH_ASSETS, else an installed game's
  // (InstalledAssetsFolder: ../share/lapdash beside the executable), else the build's.
  static const std::string& Root();

  // The whole text of name.txt, else name.json, else name.bytes.
  static std::optional<std::string> LoadText(std::string_view path);

  // The sprite in name.png, with its size read from the PNG header.
  static std::optional<Sprite> LoadSprite(std::string_view path);

  // The pixels of the sprite in name.png, decoded once and kept for the whole run (the pointer
  // stays valid); null, with one error line per file, when it does not load.
  static const Image* LoadImage(std::string_view path);
};

}  // namespace lapdash
