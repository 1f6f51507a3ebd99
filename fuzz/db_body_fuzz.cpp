// Fuzzes the database's body reader: the first byte picks the depth of the path written to
// (0 to 32), the rest is the body. Bad bodies end in one error line of at most 1,024 bytes; a
// body read is turned into its stored and answered forms, which must print, and must stay within
// the tree's depth.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "server/db/json_value.h"
#include "server/db/path.h"

namespace {
std::size_t Depth(const nlohmann::json& value) {
  std::size_t deepest = 0;
  if (value.is_object() || value.is_array()) {
    for (const auto& child : value)
      deepest = std::max(deepest, 1 + Depth(child));
  }
  return deepest;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lapdash::server::db;
  if (size == 0) return 0;
  const std::size_t pathDepth = data[0] % (kMaxDepth + 1);
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  nlohmann::json value;
  std::string error;
  if (!ParseBody(body, pathDepth, value, error)) {
    if (error.empty() || error.size() > 1024 || error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  const nlohmann::json stored = Normalize(value);
  if (pathDepth + Depth(stored) > kMaxDepth) std::abort();
  const std::string text = Present(stored).dump();
  if (EtagOfText(text).size() != 34) std::abort();
  return 0;
}
