// Fuzzes the database's rules reader: bad rules end in one error line of at most 1,024 bytes;
// rules that read are asked about a few paths and values, which must not fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "server/db/rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lapdash::server;
  using namespace lapdash::server::db;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto rules = Rules::Parse(text, "fuzz.rules", error);
  if (!rules) {
    if (error.empty() || error.size() > 1024 || error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  const Caller callers[] = {{}, {Caller::Kind::User, "u"}, {Caller::Kind::Admin, ""}};
  const Path paths[] = {{}, {"USERS"}, {"USERS", "u"}, {"USERS", "u", "coin"}, {"a", "b", "c"}};
  const nlohmann::json value = nlohmann::json::parse(R"({"coin":1,"rD":"x","a":{"b":true}})");
  for (const auto& caller : callers) {
    for (const auto& path : paths) {
      (void)rules->CanRead(caller, path);
      (void)rules->CanWrite(caller, path);
      Path root;
      if (rules->ValidationRoot(path, root)) (void)rules->Validate(root, value);
    }
  }
  return 0;
}
