#include "app/embedded_backend.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "platform/folders/user_folders.h"
#include "platform/log/log.h"
#include "platform/net/curl_http_client.h"
#include "platform/res/resources.h"
#include "server/host/data_folder.h"
#include "server/host/server.h"

namespace lapdash {

namespace {

// A server line as one log line: control characters (a request path may hold any) escaped.
std::string OneLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      line += fmt::format("\\x{:02x}", u);
    } else {
      line += c;
    }
  }
  return line;
}

}  // namespace

std::string DefaultServerDataDir() {
  const std::string folder = UserFolder(UserFolderKind::Data);
  return folder.empty() ? std::string() : folder + "/server";
}

std::unique_ptr<EmbeddedBackend> EmbeddedBackend::Connect(const std::filesystem::path& dataDir,
                                                          const std::string& clientId) {
  // The server writes to sockets whose client may have gone: that must be an error of the
  // write, not a SIGPIPE that ends the game.
  std::signal(SIGPIPE, SIG_IGN);
  server::ServerConfig config;
  config.dataDir = dataDir;
  config.host = "127.0.0.1";
  config.port = 0;
  config.clientId = clientId;
  // The creatives among the game's assets (an installed game's too), when they are there.
  if (std::error_code ec; std::filesystem::is_directory(Resources::Root() + "/ads", ec)) {
    config.adAssetsDir = Resources::Root() + "/ads";
  }
  config.log = [](std::string_view line) { Log("server: " + OneLine(line)); };
  std::string error;
  auto server = server::Server::Start(config, error);
  std::unique_ptr<EmbeddedBackend> backend(new EmbeddedBackend());
  backend->dataDir_ = dataDir;
  if (server) {
    backend->url_ = server->BaseUrl();
    backend->server_ = std::move(server);
    LogFormat("backend: the embedded server started at {} (data folder {})", backend->url_,
              dataDir.string());
    return backend;
  }

  // Another copy of the game (or a lapdash-server) may hold the folder: use its server.
  std::string why;
  const auto running = server::FindRunningServer(dataDir, why);
  if (!running) {
    LogErrorFormat("backend: cannot start the embedded server ({}); the game goes on offline",
                   OneLine(error));
    return nullptr;
  }
  HttpRequest probe;
  probe.url = running->url + "/";
  probe.timeoutSeconds = kFoundServerAnswerSeconds;
  HttpClientLimits limits;
  limits.connectTimeoutSeconds = kFoundServerAnswerSeconds;
  // Any answer will do: the holder is alive and serving.
  const HttpResponse answer = SendAndWait(probe, limits);
  if (answer.status == 0) {
    LogErrorFormat(
        "backend: the backend's data folder {} is in use by process {}, which does not answer "
        "at {} ({}); the game goes on offline",
        dataDir.string(), running->pid, OneLine(running->url), OneLine(answer.error));
    return nullptr;
  }
  backend->url_ = running->url;
  LogFormat("backend: the data folder {} is held by process {}; using its server at {}",
            dataDir.string(), running->pid, OneLine(running->url));
  return backend;
}

EmbeddedBackend::~EmbeddedBackend() {
  if (!server_) return;
  server_->Stop();
  server_.reset();
  LogFormat("backend: the embedded server stopped (data folder {})", dataDir_.string());
}

}  // namespace lapdash
