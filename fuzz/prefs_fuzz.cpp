// Fuzzes the preferences store: the bytes as the store file, loaded; a store that loads is
// changed, flushed and read back, and must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "platform/prefs/prefs_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lapdash;
  static const bool ready = [] {
    fuzz::QuietLog();
    return true;
  }();
  (void)ready;
  const std::filesystem::path dir = fuzz::ScratchDir() / "prefs";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);  // the bad files the last input left aside
  const std::string path = fuzz::WriteScratch("prefs/prefs.json", data, size);
  PrefsStore store(path);
  store.Load();
  const int level = store.GetInt("CurrentLevel", -1);
  store.SetString("FuzzProbe", "written");
  if (!store.Flush()) std::abort();
  PrefsStore reread(path);
  reread.Load();
  if (reread.GetString("FuzzProbe") != "written" || reread.GetInt("CurrentLevel", -1) != level) {
    std::abort();
  }
  return 0;
}
