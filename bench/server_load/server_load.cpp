// server_load: load on the realtime database of lapdash-server.
//   server_load [--mode all|reads|writes|durability] [--users N] [--threads T] [--seconds S]
//               [--store sqlite|postgres|postgres2|every] [--url http://HOST:PORT --data DIR]
// Without --url it starts the lapdash-server this build made on a temporary data folder: on
// SQLite there (the default), on a PostgreSQL server it starts itself (durable: fsync on) with
// one instance, or with two instances on that one database and the clients spread over both;
// "every" measures the three in turn, side by side. Tokens are minted with the server's session
// keys (DATA/keys/session, or the store's), as the tests do.
//   reads:      GETs of each player's own record with their token, T keep-alive clients, S s
//   writes:     PUTs of each player's own coin (each acknowledged only once durable), likewise
//   durability: 100 players writing 100 coins each at once, read back; then again with the
//               server killed by SIGKILL a third of the way in, restarted and read back
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "server/auth/session_token.h"
#include "server/core/postgres.h"
#include "server/core/store_uri.h"
#include "server/support/coin_writers.h"
#include "server/support/postgres_process.h"
#include "server/support/server_process.h"

namespace {

using lapdash::testing::CoinWriter;
using lapdash::testing::ServerProcess;
namespace auth = lapdash::server::auth;

struct Options {
  std::string mode = "all";
  int users = 1000;
  int threads = 32;
  double seconds = 5;
  std::string url;
  std::string data;
  std::string store = "sqlite";
};

bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    try {
      if (arg == "--mode") {
        o.mode = value;
      } else if (arg == "--users") {
        o.users = std::stoi(value);
      } else if (arg == "--threads") {
        o.threads = std::stoi(value);
      } else if (arg == "--seconds") {
        o.seconds = std::stod(value);
      } else if (arg == "--url") {
        o.url = value;
      } else if (arg == "--data") {
        o.data = value;
      } else if (arg == "--store") {
        o.store = value;
      } else {
        return false;
      }
    } catch (const std::exception&) {
      return false;
    }
  }
  const bool modeOk =
      o.mode == "all" || o.mode == "reads" || o.mode == "writes" || o.mode == "durability";
  const bool storeOk =
      o.store == "sqlite" || o.store == "postgres" || o.store == "postgres2" || o.store == "every";
  return modeOk && storeOk && (o.store == "sqlite" || (o.url.empty() && o.mode != "durability")) &&
         o.users > 0 && o.threads > 0 && o.seconds > 0 && o.url.empty() == o.data.empty() &&
         !(o.mode == "durability" && !o.url.empty());
}

struct Target {
  std::string host;
  int port = 0;
  std::filesystem::path data;
  std::string storeUri;  // with its password; empty for SQLite
  // Every instance serving the same data (host and port first); clients take them in turn.
  std::vector<std::pair<std::string, int>> instances;
};

struct Player {
  std::string uid;
  std::string token;
};

std::vector<Player> MintPlayers(const Target& t, int count) {
  std::string error;
  std::unique_ptr<auth::KeyRing> keys;
  if (t.storeUri.empty()) {
    keys = auth::KeyRing::Open(auth::SessionKeyFolder(t.data), error);
  } else if (auto db = lapdash::server::Postgres::Open(t.storeUri, lapdash::server::StoreLock::Keys,
                                                       error)) {
    keys = auth::KeyRing::Open(std::move(db), "session", "", error);
  }
  if (!keys) {
    std::fprintf(stderr, "server_load: %s\n", error.c_str());
    std::exit(1);
  }
  std::vector<Player> players;
  for (int i = 0; i < count; ++i) {
    Player p{"load" + std::to_string(i), ""};
    p.token = auth::MintSessionToken(*keys, {p.uid, p.uid, p.uid + "@example.com"}, "lapdash-game",
                                     auth::UnixNow(), 3600);
    players.push_back(std::move(p));
  }
  return players;
}

// Runs threads clients for seconds; each calls step(client, thread, round) until the time is up
// and counts the steps that succeeded. Answers the successful steps a second.
template <typename Step>
double Measure(const Target& t, int threads, double seconds, Step step, long& failures) {
  std::atomic<long> done{0};
  std::atomic<long> failed{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < threads; ++i) {
    workers.emplace_back([&, i] {
      const auto& instance = t.instances.empty()
                                 ? std::pair(t.host, t.port)
                                 : t.instances[static_cast<std::size_t>(i) % t.instances.size()];
      httplib::Client client(instance.first, instance.second);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      client.set_read_timeout(30, 0);
      long ok = 0;
      long bad = 0;
      for (long round = 0; !stop.load(std::memory_order_relaxed); ++round) {
        (step(client, i, round) ? ok : bad) += 1;
      }
      done += ok;
      failed += bad;
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& w : workers)
    w.join();
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  failures = failed.load();
  return static_cast<double>(done.load()) / elapsed;
}

int Reads(const Target& t, const Options& o, const std::vector<Player>& players) {
  httplib::Client setup(t.host, t.port);
  setup.set_keep_alive(true);
  for (const auto& p : players) {
    auto answer = setup.Put("/USERS/" + p.uid + ".json?auth=" + p.token,
                            R"({"coin":12345,"rD":"0123456789abcdef"})", "application/json");
    if (!answer || answer->status != 200) {
      std::fprintf(stderr, "server_load: cannot write the records to read\n");
      return 1;
    }
  }
  long failures = 0;
  const std::size_t count = players.size();
  const double rate = Measure(
      t, o.threads, o.seconds,
      [&](httplib::Client& client, int thread, long round) {
        const auto& p =
            players[(static_cast<std::size_t>(thread) * 7919 + static_cast<std::size_t>(round)) %
                    count];
        auto answer = client.Get("/USERS/" + p.uid + ".json?auth=" + p.token);
        return answer && answer->status == 200 &&
               answer->body == R"({"coin":12345,"rD":"0123456789abcdef"})";
      },
      failures);
  std::printf(
      "%-10s reads:  %.0f authorised reads/s of a player's own record (%d clients, %zu players, "
      "%.0f s, %ld failed)\n",
      o.store.c_str(), rate, o.threads, count, o.seconds, failures);
  return failures == 0 ? 0 : 1;
}

int Writes(const Target& t, const Options& o, const std::vector<Player>& players) {
  // Each client writes its own players' coins, so each player's last value is known.
  const std::size_t count = players.size();
  std::vector<std::int64_t> last(count, -1);
  long failures = 0;
  const auto threads = static_cast<std::size_t>(o.threads);
  const double rate = Measure(
      t, o.threads, o.seconds,
      [&](httplib::Client& client, int thread, long round) {
        const std::size_t mine = (count + threads - 1 - static_cast<std::size_t>(thread)) / threads;
        if (mine == 0) return false;
        const std::size_t index =
            static_cast<std::size_t>(thread) + threads * (static_cast<std::size_t>(round) % mine);
        const auto& p = players[index];
        const std::string value = std::to_string(round % 1000000);
        auto answer =
            client.Put("/USERS/" + p.uid + "/coin.json?auth=" + p.token, value, "application/json");
        const bool ok = answer && answer->status == 200 && answer->body == value;
        if (ok) last[index] = round % 1000000;
        return ok;
      },
      failures);
  // Every player's coin is the last value acknowledged for it.
  httplib::Client check(t.host, t.port);
  check.set_keep_alive(true);
  long wrong = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (last[i] < 0) continue;
    auto answer = check.Get("/USERS/" + players[i].uid + "/coin.json?auth=" + players[i].token);
    if (!answer || answer->body != std::to_string(last[i])) ++wrong;
  }
  std::printf(
      "%-10s writes: %.0f durable writes/s of a player's own coin (%d clients, %zu players, "
      "%.0f s, %ld failed, %ld read back wrong)\n",
      o.store.c_str(), rate, o.threads, count, o.seconds, failures, wrong);
  return failures == 0 && wrong == 0 ? 0 : 1;
}

// Starts a server on data and writes its address into t. The caller keeps the returned handle for
// as long as it uses t. A failed start ends the program.
std::unique_ptr<ServerProcess> StartServer(const std::filesystem::path& data, Target& t,
                                           const std::vector<std::string>& extra) {
  std::string error;
  auto server = ServerProcess::Start(data, extra, error);
  if (!server) {
    std::fprintf(stderr, "server_load: %s\n", error.c_str());
    std::exit(1);
  }
  t.host = server->Host();
  t.port = server->Port();
  t.data = data;
  return server;
}

int Durability(const std::filesystem::path& folder) {
  constexpr int kPlayers = 100;
  constexpr int kWrites = 100;
  int status = 0;
  for (const bool kill : {false, true}) {
    const auto data = folder / (kill ? "killed" : "whole");
    Target t;
    auto server = StartServer(data, t, {"--threads", "128"});
    const auto players = MintPlayers(t, kPlayers);
    std::vector<CoinWriter> writers;
    for (const auto& p : players) {
      CoinWriter w;
      w.uid = p.uid;
      w.token = p.token;
      writers.push_back(std::move(w));
    }
    std::atomic<std::int64_t> acked{0};
    std::thread killer;
    if (kill) {
      killer = std::thread([&] {
        while (acked.load() < kPlayers * kWrites / 3)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        server->Kill();
      });
    }
    const double seconds =
        lapdash::testing::RunCoinWriters(t.host, t.port, writers, kWrites, acked);
    if (killer.joinable()) killer.join();
    if (kill) server = StartServer(data, t, {});
    httplib::Client client(t.host, t.port);
    client.set_keep_alive(true);
    int lost = 0;
    int unexpected = 0;
    for (const auto& w : writers) {
      auto answer = client.Get("/USERS/" + w.uid + "/coin.json?auth=" + w.token);
      const auto value = nlohmann::json::parse(answer ? answer->body : "", nullptr, false);
      const std::int64_t coin = value.is_number_integer() ? value.get<std::int64_t>() : 0;
      lost += coin < w.lastAcked;
      unexpected += coin > w.lastSent;
    }
    std::printf(
        "durability%s: %lld writes acknowledged in %.2f s by %d players; after %s: %d "
        "players lost an acknowledged write, %d hold a value never sent\n",
        kill ? " (SIGKILL)" : "", static_cast<long long>(acked.load()), seconds, kPlayers,
        kill ? "the kill and a restart" : "the load", lost, unexpected);
    if (lost || unexpected || (!kill && acked.load() != kPlayers * kWrites)) status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: server_load [--mode all|reads|writes|durability] [--users N] "
                 "[--threads T] [--seconds S] [--store sqlite|postgres|postgres2|every] "
                 "[--url http://HOST:PORT --data DIR]\n");
    return 2;
  }
  const auto folder =
      std::filesystem::temp_directory_path() / ("lapdash_server_load_" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  int status = 0;
  if (o.mode == "durability") {
    status = Durability(folder);
  } else if (!o.url.empty()) {
    Target t;
    const auto scheme = o.url.find("://");
    const auto colon = o.url.rfind(':');
    if (scheme == std::string::npos || colon <= scheme) {
      std::fprintf(stderr, "server_load: --url must be http://HOST:PORT\n");
      return 2;
    }
    t.host = o.url.substr(scheme + 3, colon - scheme - 3);
    t.port = std::stoi(o.url.substr(colon + 1));
    t.data = o.data;
    const auto players = MintPlayers(t, o.users);
    if (o.mode == "all" || o.mode == "reads") status |= Reads(t, o, players);
    if (o.mode == "all" || o.mode == "writes") status |= Writes(t, o, players);
  } else {
    const std::vector<std::string> stores =
        o.store == "every" ? std::vector<std::string>{"sqlite", "postgres", "postgres2"}
                           : std::vector<std::string>{o.store};
    // One durable PostgreSQL server for the runs that want it, a new database for each.
    std::unique_ptr<lapdash::testing::PostgresProcess> pg;
    for (const auto& store : stores) {
      Options run = o;
      run.store = store;
      Target t;
      std::vector<std::string> extra = {"--threads", "128"};
      if (store != "sqlite") {
        std::string error;
        if (!pg) pg = lapdash::testing::PostgresProcess::Start(true, error);
        const std::string uri = pg ? pg->NewDatabase(error) : std::string();
        if (uri.empty()) {
          std::fprintf(stderr, "server_load: %s\n", error.c_str());
          return 1;
        }
        t.storeUri = lapdash::server::WithStorePassword(uri, pg->Password());
        extra.insert(extra.end(),
                     {"--store", uri, "--store-password-file", pg->PasswordFile().string()});
      }
      std::vector<std::unique_ptr<ServerProcess>> servers;
      const int count = store == "postgres2" ? 2 : 1;
      for (int i = 0; i < count; ++i) {
        Target one;
        servers.push_back(StartServer(folder / (store + std::to_string(i)), one, extra));
        t.instances.emplace_back(one.host, one.port);
        if (i == 0) {
          t.host = one.host;
          t.port = one.port;
          t.data = one.data;
        }
      }
      const auto players = MintPlayers(t, o.users);
      if (o.mode == "all" || o.mode == "reads") status |= Reads(t, run, players);
      if (o.mode == "all" || o.mode == "writes") status |= Writes(t, run, players);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return status;
}
