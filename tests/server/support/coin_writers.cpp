/*
 * Puts a server under parallel load, with one thread and one HTTP client for each writer. A thread
 * records its progress only in its own CoinWriter, so those fields need no lock, and the atomic
 * acked is the one object all threads change. The threads hold references to the caller's
 * arguments, so all are joined before the function returns.
 */
#include "server/support/coin_writers.h"

#include <httplib.h>

#include <chrono>
#include <thread>

namespace lapdash::testing {

double RunCoinWriters(const std::string& host, int port, std::vector<CoinWriter>& writers,
                      int writesEach, std::atomic<std::int64_t>& acked) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  threads.reserve(writers.size());
  for (auto& w : writers) {
    threads.emplace_back([&w, &host, port, writesEach, &acked] {
      httplib::Client client(host, port);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      client.set_read_timeout(30, 0);
      const std::string target = "/USERS/" + w.uid + "/coin.json?auth=" + w.token;
      for (int value = 1; value <= writesEach; ++value) {
        // Set before the request, so a write whose answer is lost leaves lastSent one above
        // lastAcked, for example 8 and 7; the server may or may not have stored that value.
        w.lastSent = value;
        auto answer = client.Put(target, std::to_string(value), "application/json");
        // A 200 alone does not count: the body must repeat the value just written.
        if (!answer || answer->status != 200 || answer->body != std::to_string(value)) {
          ++w.failures;
          w.lastError = !answer ? "no answer (" + httplib::to_string(answer.error()) + ")"
                                : "status " + std::to_string(answer->status) + ": " + answer->body;
          return;
        }
        w.lastAcked = value;
        acked.fetch_add(1);
      }
    });
  }
  for (auto& t : threads)
    t.join();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace lapdash::testing
