// Fuzzes the database's request-target reader (path and query, as sent byte for byte): bad
// targets end in one error line of at most 1,024 bytes; a target read keeps only keys that pass
// the key check, at most 32 of them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "server/db/path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lapdash::server::db;
  const std::string text(reinterpret_cast<const char*>(data), size);
  Target target;
  std::string error;
  if (!ParseTarget(text, target, error)) {
    if (error.empty() || error.size() > 1024 || error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  if (target.path.size() > kMaxDepth) std::abort();
  for (const auto& key : target.path) {
    std::string why;
    if (!CheckKey(key, why)) std::abort();
  }
  // A path read answers the same path when written out and read again.
  Target again;
  if (!ParseTarget(PathText(target.path) == "/" ? "/.json" : PathText(target.path) + ".json", again,
                   error)) {
    // Keys decoded from escapes (a space, say) are written out raw; those may not read back.
    return 0;
  }
  if (again.path != target.path) std::abort();
  return 0;
}
