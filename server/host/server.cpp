/*
 * Builds a running server step by step and takes it down again. Start collects each resource in a
 * State: the folder lock, the bound port, the services and their routes, the published note and
 * finally the listener thread. Any failure before that thread starts just returns, and destroying
 * the State releases what was taken. Stop first ends the request handling, then destroys the
 * services and gives up the lock last.
 */
#include "server/host/server.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "server/ads/ad_server.h"
#include "server/auth/auth_service.h"
#include "server/db/database.h"
#include "server/host/data_folder.h"
#include "server/host/request_log.h"
#include "server/world/world_routes.h"

namespace lapdash::server {

namespace {

// Bodies above this size are refused with 413 before any service reads them.
constexpr std::size_t kMaxBody = 1024 * 1024;

// The static mutex is shared by every copy of the sink, so lines from different request threads do
// not mix; the flush makes each line appear at once even when stdout is a pipe.
LogSink StdoutSink() {
  return [](std::string_view line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  };
}

}  // namespace

// Members are destroyed in reverse order, so when Start fails the services and http go before the
// lock, which is declared first.
struct Server::State {
  ServerConfig config;
  std::unique_ptr<DataFolderLock> lock;
  std::unique_ptr<httplib::Server> http;
  std::unique_ptr<auth::AuthService> auth;
  std::unique_ptr<db::Database> db;
  std::unique_ptr<ads::AdServer> ads;
  std::string baseUrl;
  int port = 0;
  std::thread listener;
  std::mutex stopMutex;
  bool stopped = false;
};

Server::Server(std::unique_ptr<State> state) : state_(std::move(state)) {}

Server::~Server() {
  Stop();
}

// Still valid after Stop, which leaves the State itself in place.
const std::string& Server::BaseUrl() const {
  return state_->baseUrl;
}

int Server::Port() const {
  return state_->port;
}

std::unique_ptr<Server> Server::Start(ServerConfig config, std::string& error) {
  auto state = std::make_unique<State>();
  if (!config.log) config.log = StdoutSink();
  if (config.tlsCert.empty() != config.tlsKey.empty()) {
    error = "TLS needs both a certificate and a key";
    return nullptr;
  }
  // The lock comes before any service opens, so two servers never open the same folder's data
  // together.
  state->lock = DataFolderLock::Take(config.dataDir, error);
  if (!state->lock) return nullptr;

  const bool tls = !config.tlsCert.empty();
  if (tls) {
    auto secure =
        std::make_unique<httplib::SSLServer>(config.tlsCert.c_str(), config.tlsKey.c_str());
    if (!secure->is_valid()) {
      error = config.tlsCert.string() + ", " + config.tlsKey.string() +
              ": cannot use the TLS certificate and key";
      return nullptr;
    }
    state->http = std::move(secure);
  } else {
    state->http = std::make_unique<httplib::Server>();
  }
  httplib::Server& http = *state->http;
  const int threads = config.threads;
  // httplib owns the returned pool and deletes it. The count is captured by value because the
  // lambda runs later, on the listener thread.
  http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  http.set_payload_max_length(kMaxBody);
  http.set_keep_alive_max_count(1000);

  // Binding comes before the services open because port 0 gets its real number only here, and the
  // default public URL needs it.
  const int port = config.port == 0
                       ? http.bind_to_any_port(config.host)
                       : (http.bind_to_port(config.host, config.port) ? config.port : -1);
  if (port <= 0) {
    error = "cannot listen on " + config.host + ":" + std::to_string(config.port) +
            " (the address is taken or not this machine's)";
    return nullptr;
  }
  state->port = port;
  const std::string hostPart =
      config.host.find(':') != std::string::npos ? "[" + config.host + "]" : config.host;
  state->baseUrl =
      std::string(tls ? "https://" : "http://") + hostPart + ":" + std::to_string(port);
  if (config.publicUrl.empty()) config.publicUrl = state->baseUrl;
  state->config = std::move(config);
  // config has been moved from, so later steps read settings.
  const ServerConfig& settings = state->config;

  state->auth = auth::AuthService::Open(settings, error);
  if (!state->auth) return nullptr;
  // The database is given a reference to auth, so auth opens first and Stop destroys it
  // afterwards.
  state->db = db::Database::Open(settings, *state->auth, error);
  if (!state->db) return nullptr;
  state->ads = ads::AdServer::Open(settings, error);
  if (!state->ads) return nullptr;

  InstallRequestLog(http, settings.log);
  state->auth->Mount(http);
  state->db->Mount(http);
  state->ads->Mount(http);
  world::MountWorld(http, settings);

  if (!state->lock->Publish(state->baseUrl, error)) return nullptr;
  // http lives on the heap under the State, so this reference stays good when state moves into the
  // Server.
  state->listener = std::thread([&http] { http.listen_after_bind(); });
  // Accepting starts at once on the thread; wait for it so the first request is served.
  for (int i = 0; i < 5000 && !http.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::unique_ptr<Server>(new Server(std::move(state)));
}

// stopMutex is held throughout, so a second caller returns only after the first has finished
// stopping.
void Server::Stop() {
  std::lock_guard guard(state_->stopMutex);
  if (state_->stopped) return;
  state_->stopped = true;
  if (state_->db) state_->db->Shutdown();
  if (state_->ads) state_->ads->Shutdown();
  state_->http->stop();
  // The listener returns after its pool has finished, so past this join no handler can touch the
  // services destroyed below.
  if (state_->listener.joinable()) state_->listener.join();
  state_->db.reset();
  state_->ads.reset();
  state_->auth.reset();
  // Released last, so another server cannot take the folder while the services are still closing.
  state_->lock.reset();
}

}  // namespace lapdash::server
