// The backend a run starts in its own process (lapdash-server's code on 127.0.0.1, a free port),
// or, when another copy of the game holds the data folder, that copy's server.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace lapdash::server {
class Server;
}

namespace lapdash {

// How long a server found in the data folder's note has to answer `GET /` (with any status).
inline constexpr double kFoundServerAnswerSeconds = 2.0;

// The backend's data folder: $XDG_DATA_HOME/lapdash/server, else ~/.local/share/lapdash/server;
// empty when neither can be found.
std::string DefaultServerDataDir();

// A backend this run reaches on the machine: the server it started, or one it found.
class EmbeddedBackend {
 public:
  // Starts the server on dataDir for the OAuth client clientId, its log lines going to the
  // game's log as "server: ...". When another process holds dataDir and its server answers
  // `GET /` (any status) within kFoundServerAnswerSeconds, that server is used instead. Otherwise
  // null, and one error log line says why: the run goes on offline.
  static std::unique_ptr<EmbeddedBackend> Connect(const std::filesystem::path& dataDir,
                                                  const std::string& clientId);
  // Stops the server this run started (waiting for its requests in flight) and logs that it
  // did; a server found is left running.
  ~EmbeddedBackend();
  EmbeddedBackend(const EmbeddedBackend&) = delete;
  EmbeddedBackend& operator=(const EmbeddedBackend&) = delete;

  // "http://127.0.0.1:PORT".
  const std::string& Url() const { return url_; }
  // Whether this run started the server (rather than found it).
  bool Started() const { return server_ != nullptr; }

 private:
  EmbeddedBackend() = default;
  std::unique_ptr<server::Server> server_;
  std::string url_;
  std::filesystem::path dataDir_;
};

}  // namespace lapdash
