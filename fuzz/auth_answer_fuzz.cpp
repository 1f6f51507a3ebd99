// Fuzzes the game's readers of the authentication service's answers (signInWithIdp, token and
// the error body): a refusal must be one short line; a session read must hold a user id and
// tokens without spaces or control characters and a lifetime above 0; an error code read is
// only capitals, digits and underscores.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "platform/cloudauth/auth_answers.h"

namespace {

bool IsToken(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f) return false;
  }
  return true;
}

void CheckSession(const lapdash::AuthSession& session) {
  if (!IsToken(session.userId) || !IsToken(session.sessionToken) ||
      !IsToken(session.refreshToken) || !(session.expiresInSeconds > 0)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lapdash;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  AuthSession session;
  std::string error;
  if (ReadSignInAnswer(body, session, error)) {
    CheckSession(session);
  } else {
    fuzz::CheckErrorLine(error);
  }
  AuthSession refreshed;
  if (ReadRefreshAnswer(body, refreshed, error)) {
    CheckSession(refreshed);
  } else {
    fuzz::CheckErrorLine(error);
  }
  const std::string code = ReadAuthErrorCode(body);
  if (code.size() > 64 ||
      code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") != std::string::npos) {
    std::abort();
  }
  return 0;
}
