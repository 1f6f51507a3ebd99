// Everything one server is started with: where it keeps its data, where it listens, and the
// settings its services read. Filled from the command line (host/options.h) or by the game.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace lapdash::server {

// How the advert server answers, so the game's time-outs can be tested.
enum class AdServing : std::uint8_t {
  Normal,  // fill what can be filled
  Fail,    // every advert request fails with a server error
  NoFill,  // every advert request answers no fill
  Slow,    // answer normally, after adDelaySeconds
};

// Where the server's log lines go (one line each, no line break).
using LogSink = std::function<void(std::string_view line)>;

struct ServerConfig {
  std::filesystem::path dataDir;  // created when missing; holds the databases and keys
  // Where the database, the sign-in records and the signing keys live: empty for SQLite files
  // and key files under dataDir, else a PostgreSQL connection URI (store_uri.h) that several
  // instances may share. It may hold a password: never logged unmasked.
  std::string store;
  // With a PostgreSQL store: the passphrase the signing keys are encrypted with in it (empty:
  // kept as plain PEM, as the key files are). Read from a file or the environment.
  std::string keyPassphrase;
  std::string host = "127.0.0.1";
  int port = 0;  // 0: a free port of the system's choosing
  // The address clients reach this server by (the sign-in issuer and the links it hands out);
  // empty: made from the address it listens on.
  std::string publicUrl;
  std::filesystem::path rulesFile;  // the database's security rules; empty: the built-in ones
  std::filesystem::path tlsCert;    // both set: HTTPS instead of HTTP
  std::filesystem::path tlsKey;
  // The credential that may write what the rules keep from users (the constants record).
  // Empty: nobody may. Read from a file or the environment, never built in.
  std::string adminCredential;
  std::string clientId = "lapdash-game";  // the OAuth client the sign-in serves
  int idTokenSeconds = 3600;              // lifetime of the ID tokens this server signs
  int keyRotationHours = 24;              // how often the sign-in provider makes a new signing key
  int authCodeSeconds = 60;               // lifetime of the provider's authorization codes
  double clockShiftSeconds = 0;           // added to the world time answered (tests)
  AdServing adServing = AdServing::Normal;
  double adDelaySeconds = 5;  // how long a Slow advert answer waits
  // Where the advert creatives are copied from into DATA/ads/creatives when missing there;
  // empty: the repository's assets/ads, fixed when the server is built.
  std::filesystem::path adAssetsDir;
  int threads = 64;  // request threads (each open event stream holds one)
  LogSink log;       // empty: stdout
};

}  // namespace lapdash::server
