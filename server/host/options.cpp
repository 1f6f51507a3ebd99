#include "server/host/options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "server/core/store_uri.h"

namespace lapdash::server {

namespace {

// The admin credential lives in a file (or the environment), never on the command line where
// every user of the machine could read it.
bool ReadCredentialFile(const std::string& file, std::string& credential, std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = file + ": cannot read the admin credential file";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  credential = text.str();
  // Trailing line ends and spaces are dropped, so a file saved with a final newline gives the same
  // credential; leading spaces stay part of it.
  while (!credential.empty() &&
         (credential.back() == '\n' || credential.back() == '\r' || credential.back() == ' ')) {
    credential.pop_back();
  }
  // The length is counted after trimming: 15 characters and a newline are refused.
  if (credential.size() < 16) {
    error = file + ": the admin credential must be at least 16 characters";
    return false;
  }
  return true;
}

// A secret read from a file: its text without the line break that ends it.
bool ReadSecretFile(const std::string& file, const char* what, std::string& text,
                    std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = file + ": cannot read the " + what + " file";
    return false;
  }
  std::stringstream content;
  content << in.rdbuf();
  text = content.str();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  if (text.empty()) {
    error = file + ": the " + what + " file is empty";
    return false;
  }
  return true;
}

// The PostgreSQL store from --store, --store-file or LAPDASH_STORE (one of them), with a
// password from --store-password-file or LAPDASH_STORE_PASSWORD added when given: a password
// need never be on the command line.
bool ReadStore(const std::string& uri, const std::string& uriFile, const std::string& passwordFile,
               std::string& store, std::string& error) {
  const char* envUri = std::getenv("LAPDASH_STORE");
  if (!uri.empty() && !uriFile.empty()) {
    error = "--store and --store-file do not go together";
    return false;
  }
  if (!uri.empty()) {
    store = uri;
  } else if (!uriFile.empty()) {
    if (!ReadSecretFile(uriFile, "store URI", store, error)) return false;
  } else if (envUri && *envUri) {
    store = envUri;
  }
  std::string password;
  if (!passwordFile.empty()) {
    if (!ReadSecretFile(passwordFile, "store password", password, error)) return false;
  } else if (const char* env = std::getenv("LAPDASH_STORE_PASSWORD"); env && *env) {
    password = env;
  }
  if (store.empty()) {
    if (!password.empty() && !passwordFile.empty()) {
      error = "--store-password-file needs a PostgreSQL store (--store)";
      return false;
    }
    return true;
  }
  if (!CheckStoreUri(store, error)) return false;
  if (!password.empty()) store = WithStorePassword(store, password);
  return true;
}

}  // namespace

// host and port are written only on success, so a caller's earlier values survive a bad address.
bool ParseListenAddress(const std::string& text, std::string& host, int& port, std::string& error) {
  std::string hostPart;
  std::string portPart;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      error = "--listen " + text + ": expected [ADDRESS]:PORT";
      return false;
    }
    // For "[::1]:8080" close is 4, so the host is the 3 characters "::1" and the port text starts
    // at index 6.
    hostPart = text.substr(1, close - 1);
    portPart = text.substr(close + 2);
  } else {
    const auto colon = text.rfind(':');
    // The first and last colon must be the same one. "::1:8080" has them at 0 and 3 and is
    // refused, since an IPv6 address needs brackets here.
    if (colon == std::string::npos || text.find(':') != colon) {
      error = "--listen " + text + ": expected HOST:PORT";
      return false;
    }
    hostPart = text.substr(0, colon);
    portPart = text.substr(colon + 1);
  }
  int value = -1;
  const auto [end, ec] = std::from_chars(portPart.data(), portPart.data() + portPart.size(), value);
  // from_chars stops at the first character it cannot use, so "80a" is caught by the end check, an
  // empty port by ec, and "70000" by the range.
  if (hostPart.empty() || ec != std::errc() || end != portPart.data() + portPart.size() ||
      value < 0 || value > 65535) {
    error = "--listen " + text + ": expected HOST:PORT with a port from 0 to 65535";
    return false;
  }
  host = hostPart;
  port = value;
  return true;
}

bool ParseServerArgs(const std::vector<std::string>& args, ServerArgs& out, std::string& error) {
  CLI::App app{"lapdash-server: the game's backend (database, sign-in, world time, adverts)",
               "lapdash-server"};
  std::string data;
  std::string listen = "127.0.0.1:8080";
  std::string rules;
  std::string cert;
  std::string key;
  std::string adminFile;
  std::string ads = "normal";
  std::string adAssets;
  std::string storeUri;
  std::string storeFile;
  std::string storePasswordFile;
  std::string keyPassphraseFile;
  ServerConfig& config = out.config;
  app.add_option("--data", data, "the data folder (made when missing)")->required();
  app.add_option("--listen", listen, "HOST:PORT to listen on (port 0: any free port)");
  app.add_option("--rules", rules, "the database's security rules file")->check(CLI::ExistingFile);
  app.add_option("--tls-cert", cert, "serve HTTPS with this certificate (PEM)")
      ->check(CLI::ExistingFile);
  app.add_option("--tls-key", key, "the certificate's private key (PEM)")->check(CLI::ExistingFile);
  app.add_option("--public-url", config.publicUrl,
                 "the address clients reach this server by (default: the listen address)");
  app.add_option("--admin-key-file", adminFile,
                 "a file holding the admin credential (or set LAPDASH_ADMIN_KEY)")
      ->check(CLI::ExistingFile);
  app.add_option("--client-id", config.clientId, "the OAuth client id the sign-in serves");
  app.add_option("--id-token-seconds", config.idTokenSeconds, "lifetime of ID tokens")
      ->check(CLI::Range(1, 86400));
  app.add_option("--key-rotation-hours", config.keyRotationHours,
                 "hours between new signing keys of the sign-in provider")
      ->check(CLI::Range(1, 8760));
  app.add_option("--auth-code-seconds", config.authCodeSeconds,
                 "lifetime of the sign-in provider's authorization codes")
      ->check(CLI::Range(1, 600));
  app.add_option("--clock-shift", config.clockShiftSeconds,
                 "seconds added to the world time answered")
      ->check(CLI::Range(-3.2e9, 3.2e9));
  app.add_option("--ads", ads, "advert answers: normal, fail, nofill or slow")
      ->check(CLI::IsMember({"normal", "fail", "nofill", "slow"}));
  app.add_option("--ads-delay", config.adDelaySeconds, "seconds a slow advert answer waits")
      ->check(CLI::Range(0.0, 120.0));
  app.add_option("--ad-assets", adAssets,
                 "the creatives copied into DATA/ads/creatives when missing there (default: the "
                 "repository's assets/ads)");
  app.add_option("--threads", config.threads, "request threads")->check(CLI::Range(2, 1024));
  app.add_option("--store", storeUri,
                 "keep the database, sign-in records and keys in PostgreSQL (a postgresql:// "
                 "URI; default: SQLite files in the data folder)");
  app.add_option("--store-file", storeFile, "a file holding the --store URI (or LAPDASH_STORE)")
      ->check(CLI::ExistingFile);
  app.add_option("--key-passphrase-file", keyPassphraseFile,
                 "with --store: a file holding the passphrase the signing keys are encrypted "
                 "with there (or LAPDASH_KEY_PASSPHRASE)")
      ->check(CLI::ExistingFile);
  app.add_option("--store-password-file", storePasswordFile,
                 "a file holding the store's password (or LAPDASH_STORE_PASSWORD)")
      ->check(CLI::ExistingFile);

  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out.help = true;
    out.helpText = app.help();
    return true;
  } catch (const CLI::ParseError& e) {
    error = e.what();
    return false;
  }
  if (!ParseListenAddress(listen, config.host, config.port, error)) return false;
  if (!ReadStore(storeUri, storeFile, storePasswordFile, config.store, error)) return false;
  if (!keyPassphraseFile.empty()) {
    if (!ReadSecretFile(keyPassphraseFile, "key passphrase", config.keyPassphrase, error)) {
      return false;
    }
  } else if (const char* env = std::getenv("LAPDASH_KEY_PASSPHRASE"); env && *env) {
    config.keyPassphrase = env;
  }
  if (!config.keyPassphrase.empty() && config.store.empty()) {
    error = "a key passphrase needs a PostgreSQL store (--store)";
    return false;
  }
  if (!config.keyPassphrase.empty() && config.keyPassphrase.size() < 16) {
    error = "the key passphrase must be at least 16 characters";
    return false;
  }
  if (cert.empty() != key.empty()) {
    error = "--tls-cert and --tls-key go together";
    return false;
  }
  config.dataDir = data;
  config.rulesFile = rules;
  config.tlsCert = cert;
  config.tlsKey = key;
  config.adAssetsDir = adAssets;
  config.adServing = ads == "fail"     ? AdServing::Fail
                     : ads == "nofill" ? AdServing::NoFill
                     : ads == "slow"   ? AdServing::Slow
                                       : AdServing::Normal;
  if (!adminFile.empty()) {
    if (!ReadCredentialFile(adminFile, config.adminCredential, error)) return false;
  } else if (const char* env = std::getenv("LAPDASH_ADMIN_KEY"); env && *env) {
    config.adminCredential = env;
    if (config.adminCredential.size() < 16) {
      error = "LAPDASH_ADMIN_KEY: the admin credential must be at least 16 characters";
      return false;
    }
  }
  return true;
}

}  // namespace lapdash::server
