#include "server/db/change_feed.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>
#include <thread>

#include "server/core/store_uri.h"
#include "server/db/event_hub.h"

namespace lapdash::server::db {

using nlohmann::json;

namespace {

constexpr const char* kChannel = "lapdash_tree";
// The most changes one fetch hands on; more wait for the next round, straight after.
constexpr int kFetchRows = 1000;

class Notices : public pqxx::notification_receiver {
 public:
  Notices(pqxx::connection_base& connection, std::atomic<bool>& heard)
      : pqxx::notification_receiver(connection, kChannel), heard_(heard) {}
  void operator()(const std::string&, int) override { heard_ = true; }

 private:
  std::atomic<bool>& heard_;
};

}  // namespace

struct ChangeFeed::State {
  std::string uri;
  EventHub* hub = nullptr;
  std::unique_ptr<pqxx::connection> connection;
  std::unique_ptr<Notices> notices;
  std::atomic<bool> heard{false};
  std::atomic<bool> stopping{false};
  std::int64_t last = 0;  // the sequence of the last change handed on
  std::mutex lastMutex;
  std::condition_variable lastMoved;
  std::thread thread;

  void Connect() {
    notices.reset();
    connection = std::make_unique<pqxx::connection>(uri);
    notices = std::make_unique<Notices>(*connection, heard);
  }

  // Hands on every change after last; false when there may be more.
  bool Fetch() {
    pqxx::nontransaction work(*connection);
    const pqxx::result rows = work.exec_params(
        "SELECT seq, kind, path, data FROM changes WHERE seq > $1 ORDER BY seq LIMIT $2", last,
        kFetchRows);
    for (const auto& row : rows) {
      {
        std::lock_guard lock(lastMutex);
        last = row[0].as<std::int64_t>();
      }
      const json keys = json::parse(row[2].c_str(), nullptr, false);
      json data = json::parse(row[3].c_str(), nullptr, false);
      if (!keys.is_array() || data.is_discarded()) continue;
      Path path;
      for (const auto& key : keys) {
        if (key.is_string()) path.push_back(key.get<std::string>());
      }
      if (std::string_view(row[1].c_str()) == "patch") {
        hub->Patch(path, data);
      } else {
        hub->Put(path, data);
      }
    }
    lastMoved.notify_all();
    return rows.size() < static_cast<std::size_t>(kFetchRows);
  }

  void Loop() {
    auto lastLook = std::chrono::steady_clock::now();
    while (!stopping) {
      try {
        if (!connection || !connection->is_open()) Connect();
        connection->await_notification(0, 50 * 1000);
        const auto now = std::chrono::steady_clock::now();
        if (heard.exchange(false) || now - lastLook >= std::chrono::seconds(1)) {
          lastLook = now;
          while (!stopping && !Fetch()) {
          }
        }
      } catch (const std::exception&) {
        // The database went away: look again in a while, from the last change handed on.
        notices.reset();
        connection.reset();
        for (int i = 0; i < 10 && !stopping; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  }
};

ChangeFeed::ChangeFeed(std::unique_ptr<State> state) : state_(std::move(state)) {}

void ChangeFeed::WaitPast(std::int64_t seq, std::chrono::milliseconds timeout) {
  State& s = *state_;
  s.heard = true;  // fetch now rather than at the next notice
  std::unique_lock lock(s.lastMutex);
  s.lastMoved.wait_for(lock, timeout, [&] { return s.last >= seq || s.stopping; });
}

ChangeFeed::~ChangeFeed() {
  state_->stopping = true;
  state_->lastMoved.notify_all();
  if (state_->thread.joinable()) state_->thread.join();
}

std::unique_ptr<ChangeFeed> ChangeFeed::Start(const std::string& uri, EventHub& hub,
                                              std::string& error) {
  auto state = std::make_unique<State>();
  state->uri = uri;
  state->hub = &hub;
  try {
    state->Connect();
    pqxx::nontransaction work(*state->connection);
    state->last = work.exec("SELECT COALESCE(MAX(seq), 0) FROM changes")[0][0].as<std::int64_t>();
  } catch (const std::exception& e) {
    std::string why = e.what();
    while (!why.empty() && (why.back() == '\n' || why.back() == ' '))
      why.pop_back();
    for (char& c : why) {
      if (c == '\n') c = ' ';
    }
    error = MaskStoreUri(uri) + ": cannot follow the database's changes (" + why + ")";
    return nullptr;
  }
  State* s = state.get();
  state->thread = std::thread([s] { s->Loop(); });
  return std::unique_ptr<ChangeFeed>(new ChangeFeed(std::move(state)));
}

}  // namespace lapdash::server::db
