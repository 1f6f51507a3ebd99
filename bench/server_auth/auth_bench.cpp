// What sign-in costs per call: signing a token (twice per sign-in: the provider's and the
// session's), checking a session token (once per database request), checking a provider token,
// and reading a form.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "server/auth/form.h"
#include "server/auth/jwks_keys.h"
#include "server/auth/key_ring.h"
#include "server/auth/provider_token_check.h"
#include "server/auth/session_token.h"

namespace {

using namespace lapdash::server::auth;

// The ring is made on the first call and kept until the program ends, so the benchmarks sign and
// check with the same keys. The process id in the folder name keeps two runs at once apart.
const KeyRing& Ring() {
  static const std::unique_ptr<KeyRing> ring = [] {
    const auto folder =
        std::filesystem::temp_directory_path() / ("lapdash_auth_bench_" + std::to_string(getpid()));
    std::string error;
    auto made = KeyRing::Open(folder, error);
    // Taking an error code makes a failed removal harmless instead of throwing. It runs before the
    // check of made, so the folder goes even when opening failed.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);  // the ring holds its keys in memory
    if (!made) std::abort();
    return made;
  }();
  return *ring;
}

// A fixed time in Unix seconds, given to minting and checking alike, so a token stays valid
// however long the benchmark runs.
constexpr std::int64_t kNow = 1'800'000'000;

void BM_MintSessionToken(benchmark::State& state) {
  const SessionClaims user{"Qm9XyZabcdefghijklmnopqrstuv", "Ada Runner", "ada@example.com"};
  for (auto _ : state) {
    benchmark::DoNotOptimize(MintSessionToken(Ring(), user, "lapdash-game", kNow, 3600));
  }
}
BENCHMARK(BM_MintSessionToken)->Unit(benchmark::kMicrosecond);

// The token is minted once before the loop, with the same audience and time as the check expects.
// A refusal aborts, so the quicker path of a rejected token can't be reported as the cost of a
// check.
void BM_CheckSessionToken(benchmark::State& state) {
  const std::string token =
      MintSessionToken(Ring(), {"Qm9XyZabcdefghijklmnopqrstuv", "Ada Runner", "ada@example.com"},
                       "lapdash-game", kNow, 3600);
  std::string uid;
  std::string why;
  for (auto _ : state) {
    if (!CheckSessionToken(Ring(), token, "lapdash-game", kNow, uid, why)) std::abort();
  }
}
BENCHMARK(BM_CheckSessionToken)->Unit(benchmark::kMicrosecond);

// The bench plays the provider itself: the ring signs the token, and the ring's own published key
// set, parsed back, verifies it. Issuer, audience and nonce must match what the check is given
// below, or the run aborts.
void BM_CheckProviderToken(benchmark::State& state) {
  const std::string token = Ring().Sign({{"iss", "http://127.0.0.1:1/oidc"},
                                         {"aud", "lapdash-game"},
                                         {"sub", "account-1"},
                                         {"email", "ada@example.com"},
                                         {"name", "Ada Runner"},
                                         {"nonce", "n-1"},
                                         {"iat", kNow},
                                         {"exp", kNow + 300}});
  std::string error;
  const auto published = JwksKeys::Parse(Ring().JwksJson(), error);
  if (!published) std::abort();
  // The provider holds a plain pointer to the parsed keys, so published has to outlive it.
  const TrustedProvider provider{published.get(), "http://127.0.0.1:1/oidc", "lapdash-game",
                                 "bench"};
  ProviderIdentity identity;
  std::string why;
  for (auto _ : state) {
    if (CheckProviderToken(provider, token, "n-1", kNow, identity, why) != TokenProblem::None) {
      std::abort();
    }
  }
}
BENCHMARK(BM_CheckProviderToken)->Unit(benchmark::kMicrosecond);

// FormText puts the text together once, outside the loop, so only the parsing is timed.
void BM_ParseTokenForm(benchmark::State& state) {
  const std::string form =
      FormText({{"grant_type", "authorization_code"},
                {"code", "q8V1c3Lr0T0kq3k3d0C8lW0m6m0s0f8d1g2h3j4k5l6"},
                {"redirect_uri", "http://127.0.0.1:53682/callback"},
                {"client_id", "lapdash-game"},
                {"code_verifier", "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"}});
  FormFields fields;
  std::string error;
  for (auto _ : state) {
    if (!ParseForm(form, fields, error)) std::abort();
  }
}
BENCHMARK(BM_ParseTokenForm)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
