// Fuzzes the scene file reader: the bytes as a scene file whose prefab instances find the game's
// prefabs, read and checked, then the trial build of its field values.
#include <cstddef>
#include <cstdint>

#include "app/kinds.h"
#include "fuzz/fuzz_support.h"
#include "platform/scene/scene_builder.h"
#include "platform/scene/scene_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lapdash;
  static const bool ready = [] {
    fuzz::QuietLog();
    RegisterAllKinds();
    return true;
  }();
  (void)ready;
  const std::string path = fuzz::WriteScratch("scene.json", data, size);
  SceneFileReader reader(LAPDASH_ASSET_DIR);
  std::string error;
  auto file = reader.ReadScene(path, error);
  if (!file) {
    fuzz::CheckErrorLine(error);
    return 0;
  }
  if (auto problem = CheckSceneFieldValues(*file)) fuzz::CheckErrorLine(*problem);
  return 0;
}
