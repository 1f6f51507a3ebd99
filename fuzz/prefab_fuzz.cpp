// Fuzzes the prefab reader: the bytes as the prefab "fuzzed" (which may hold instances of
// itself or of the game's prefabs), read, checked and instantiated into an engine.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "app/kinds.h"
#include "fuzz/fuzz_support.h"
#include "platform/core/engine.h"
#include "platform/scene/prefab.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lapdash;
  static const bool ready = [] {
    fuzz::QuietLog();
    RegisterAllKinds();
    // The game's prefabs beside the fuzzed one, so that it can name them.
    std::filesystem::copy(std::string(LAPDASH_ASSET_DIR) + "/prefabs",
                          fuzz::ScratchDir() / "prefabs", std::filesystem::copy_options::recursive);
    return true;
  }();
  (void)ready;
  fuzz::WriteScratch("fuzzed.json", data, size);
  Engine engine;
  PrefabLibrary library(engine);
  library.SetAssetsDir(fuzz::ScratchDir().string());
  std::string error;
  if (!library.Instantiate("fuzzed", nullptr, error)) fuzz::CheckErrorLine(error);
  return 0;
}
