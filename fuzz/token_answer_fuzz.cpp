// Fuzzes the readers of the sign-in provider's token endpoint: its answer under each kind of
// status (tokens, a refusal with an OAuth error code, or one short line) and the claims of an
// ID token, whose check must never pass a token for another client, issuer or nonce.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/account/provider_answers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lapdash;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const int status : {200, 400, 401, 500}) {
    TokenAnswer answer;
    std::string why;
    if (ParseTokenAnswer(status, bytes, answer, why)) {
      if (status == 200 && (answer.idToken.empty() || !answer.error.empty())) std::abort();
      if (status != 200 && (answer.error.empty() || !answer.idToken.empty())) std::abort();
      if (answer.error.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") != std::string::npos) {
        std::abort();
      }
    } else {
      lapdash::fuzz::CheckErrorLine(why);
      if (!answer.idToken.empty() || !answer.error.empty()) std::abort();
    }
  }
  IdTokenClaims claims;
  std::string error;
  if (!ReadIdTokenClaims(bytes, claims, error)) {
    lapdash::fuzz::CheckErrorLine(error);
    return 0;
  }
  if (claims.issuer.empty() || claims.subject.empty() || claims.audience.empty()) std::abort();
  if (CheckIdTokenClaims(claims, claims.issuer, "lapdash-fuzz-client", "fuzz-nonce", true, 0,
                         error)) {
    bool forUs = false;
    for (const auto& one : claims.audience)
      forUs = forUs || one == "lapdash-fuzz-client";
    if (!forUs || (!claims.nonce.empty() && claims.nonce != "fuzz-nonce")) std::abort();
  } else {
    lapdash::fuzz::CheckErrorLine(error);
  }
  return 0;
}
