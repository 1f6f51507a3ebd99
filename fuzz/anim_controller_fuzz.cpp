// Fuzzes the animation controller reader: the bytes as a controller file (whose "base" may name
// itself or the game's runner controller), read and checked.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "platform/anim/anim_controller.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lapdash;
  static const bool ready = [] {
    fuzz::QuietLog();
    std::filesystem::create_directories(fuzz::ScratchDir() / "anim");
    std::filesystem::copy_file(std::string(LAPDASH_ASSET_DIR) + "/anim/runner.json",
                               fuzz::ScratchDir() / "anim/runner.json");
    return true;
  }();
  (void)ready;
  fuzz::WriteScratch("fuzzed.json", data, size);
  std::string error;
  if (!LoadAnimController(fuzz::ScratchDir().string(), "fuzzed.json", error)) {
    fuzz::CheckErrorLine(error);
  }
  return 0;
}
