// Fuzzes the reader of the stored sign-in file: a file that reads has its three strings and
// writes back to a file that reads the same; one that does not ends in one short line.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/account/stored_sign_in.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lapdash;
  const std::string path = lapdash::fuzz::WriteScratch("sign-in.json", data, size);
  ::chmod(path.c_str(), 0600);
  StoredSignIn stored;
  bool found = false;
  std::string error;
  if (!ReadStoredSignIn(path, stored, found, error)) {
    lapdash::fuzz::CheckErrorLine(error);
    return 0;
  }
  if (!found || stored.issuer.empty() || stored.clientId.empty() || stored.refreshToken.empty()) {
    std::abort();
  }
  const std::string again = (lapdash::fuzz::ScratchDir() / "again.json").string();
  StoredSignIn reread;
  if (!WriteStoredSignIn(again, stored, error) || !ReadStoredSignIn(again, reread, found, error) ||
      reread.issuer != stored.issuer || reread.clientId != stored.clientId ||
      reread.refreshToken != stored.refreshToken || reread.nonce != stored.nonce) {
    std::abort();
  }
  return 0;
}
