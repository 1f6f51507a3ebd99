// The database assembled: the rules read, the tree opened, the write queue and event hub
// started, and the routes of every ".json" path handed to the REST side.
#include "server/db/database.h"

#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "server/core/store.h"
#include "server/core/store_uri.h"
#include "server/db/change_feed.h"
#include "server/db/event_hub.h"
#include "server/db/request_caller.h"
#include "server/db/rest_api.h"
#include "server/db/rules.h"
#include "server/db/tree_store.h"
#include "server/db/write_queue.h"

namespace lapdash::server::db {

namespace {

// Only paths ending in ".json" are the database's; every other path is left to the other
// services. Matched against the decoded path; the raw target is read again by the REST side.
constexpr const char* kRoute = R"(/[\s\S]*\.json)";

// The keep-alive period of event streams: kKeepAlivePeriod, or LAPDASH_DB_KEEPALIVE_MS when set
// (from 1 ms to 10 minutes), so that tests need not wait half a minute for one.
std::chrono::milliseconds KeepAlivePeriod() {
  const char* text = std::getenv("LAPDASH_DB_KEEPALIVE_MS");
  if (!text || !*text) return kKeepAlivePeriod;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 1 || value > 600000) return kKeepAlivePeriod;
  return std::chrono::milliseconds(value);
}

std::unique_ptr<Rules> ReadRules(const std::filesystem::path& file, std::string& error) {
  if (file.empty()) return Rules::Default();
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  if (in) text << in.rdbuf();
  if (!in || in.bad()) {
    error = file.string() + ": cannot read the rules file";
    return nullptr;
  }
  return Rules::Parse(text.str(), file.string(), error);
}

}  // namespace

struct Database::State {
  std::unique_ptr<Rules> rules;
  std::unique_ptr<TreeStore> store;
  std::unique_ptr<CallerCheck> callers;
  std::unique_ptr<EventHub> events;
  std::unique_ptr<ChangeFeed> feed;    // PostgreSQL only: every instance's writes, to events
  std::unique_ptr<WriteQueue> writes;  // last: its thread stops before the rest goes
  std::unique_ptr<RestParts> parts;
};

Database::Database() : state_(std::make_unique<State>()) {}

Database::~Database() {
  if (state_->events) state_->events->Shutdown();
  state_->feed.reset();
  state_->parts.reset();
  state_->writes.reset();
}

std::unique_ptr<Database> Database::Open(const ServerConfig& config, const TokenVerifier& tokens,
                                         std::string& error) {
  std::unique_ptr<Database> db(new Database());
  State& s = *db->state_;
  s.rules = ReadRules(config.rulesFile, error);
  if (!s.rules) return nullptr;
  if (UsesPostgres(config)) {
    const std::string uri = config.store;
    s.store = TreeStore::Open(
        [uri](std::string& why) -> std::unique_ptr<SqlConnection> {
          return Postgres::Open(uri, StoreLock::Tree, why);
        },
        MaskStoreUri(uri), error);
  } else {
    s.store = TreeStore::Open(config.dataDir / "db" / "tree.sqlite", error);
  }
  if (!s.store) return nullptr;
  s.callers = std::make_unique<CallerCheck>(tokens, config.adminCredential);
  // Each stream holds a request thread; half of them stay for ordinary requests.
  s.events = std::make_unique<EventHub>(static_cast<std::size_t>(std::max(1, config.threads / 2)));
  if (UsesPostgres(config)) {
    s.feed = ChangeFeed::Start(config.store, *s.events, error);
    if (!s.feed) return nullptr;
    s.events->SetCatchUp([store = s.store.get(), feed = s.feed.get()] {
      std::int64_t newest = 0;
      std::string ignored;
      if (store->NewestChange(newest, ignored)) {
        feed->WaitPast(newest, std::chrono::milliseconds(2000));
      }
    });
  }
  s.writes = std::make_unique<WriteQueue>(s.store->WriterConnection());
  s.parts = std::make_unique<RestParts>(
      RestParts{*s.store, *s.writes, *s.events, *s.rules, *s.callers, KeepAlivePeriod()});
  return db;
}

void Database::Mount(httplib::Server& http) {
  const RestParts* parts = state_->parts.get();
  auto serve = [parts](const httplib::Request& request, httplib::Response& response) {
    ServeRequest(*parts, request, response);
  };
  http.Get(kRoute, serve);
  http.Put(kRoute, serve);
  http.Patch(kRoute, serve);
  http.Delete(kRoute, serve);
  http.Post(kRoute, serve);
  http.Options(kRoute, serve);
  // TRACE and CONNECT reach no route (the server answers them 400 itself); on a database path
  // they are turned into the 405 every other method we do not serve gets.
  http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& request,
                                                                 httplib::Response& response) {
    const bool unserved = request.method == "TRACE" || request.method == "CONNECT";
    const auto& path = request.path;
    if (!unserved || path.size() < 5 || path.compare(path.size() - 5, 5, ".json") != 0) {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    response.status = 405;
    response.set_header("Allow", "GET, PUT, PATCH, POST, DELETE");
    response.set_content(R"({"error":"Method not allowed"})", "application/json; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  }));
}

void Database::Shutdown() {
  state_->events->Shutdown();
}

}  // namespace lapdash::server::db
