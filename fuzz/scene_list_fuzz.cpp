// Fuzzes the scene list reader: the bytes as a scene list beside one scene file.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "platform/scene/scene_list_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lapdash;
  static const bool ready = [] {
    fuzz::QuietLog();
    const std::uint8_t scene[] = "{\"objects\": []}";
    fuzz::WriteScratch("menu.json", scene, sizeof scene - 1);
    return true;
  }();
  (void)ready;
  const std::string path = fuzz::WriteScratch("scenes.json", data, size);
  SceneList list;
  if (auto error = ReadSceneListFile(path, list)) fuzz::CheckErrorLine(*error);
  return 0;
}
