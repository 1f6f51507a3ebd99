// Durability under load against the real server: a hundred players writing their coin at once
// lose nothing, a server killed with SIGKILL in the middle keeps every write it had
// acknowledged (read back after a restart on the same data folder), and writes refused by the
// rules roll back alone from the transactions they share with good ones.
#include <thread>

#include "server/db/db_fixture.h"
#include "server/support/coin_writers.h"

namespace lapdash::server::db {
namespace {

using lapdash::testing::CoinWriter;
using nlohmann::json;

constexpr int kPlayers = 100;
constexpr int kWritesEach = 100;

class DbDurability : public DbServerTest {
 protected:
  void SetUp() override { Start({"--threads", "128"}); }

  std::vector<CoinWriter> Writers() const {
    std::vector<CoinWriter> writers(kPlayers);
    for (int i = 0; i < kPlayers; ++i) {
      writers[static_cast<std::size_t>(i)].uid = "player" + std::to_string(i);
      writers[static_cast<std::size_t>(i)].token = Token("player" + std::to_string(i));
    }
    return writers;
  }

  // Each player's coin as stored now (0 when there is none).
  std::vector<std::int64_t> ReadBack(const std::vector<CoinWriter>& writers) {
    auto client = Client();
    client.set_keep_alive(true);
    std::vector<std::int64_t> coins;
    for (const auto& w : writers) {
      auto answer = client.Get(At("/USERS/" + w.uid + "/coin", w.token));
      const json value = Body(answer);
      EXPECT_TRUE(answer && answer->status == 200);
      coins.push_back(value.is_number_integer() ? value.get<std::int64_t>() : 0);
    }
    return coins;
  }
};

TEST_P(DbDurability, AHundredPlayersWritingAtOnceLoseNothing) {
  auto writers = Writers();
  std::atomic<std::int64_t> acked{0};
  lapdash::testing::RunCoinWriters(server_->Host(), server_->Port(), writers, kWritesEach, acked);
  EXPECT_EQ(acked.load(), kPlayers * kWritesEach);
  const auto coins = ReadBack(writers);
  for (std::size_t i = 0; i < writers.size(); ++i) {
    EXPECT_EQ(writers[i].failures, 0) << writers[i].uid << ": " << writers[i].lastError;
    EXPECT_EQ(coins[i], kWritesEach) << writers[i].uid;
  }
}

TEST_P(DbDurability, AKilledServerKeepsEveryWriteItAcknowledged) {
  auto writers = Writers();
  std::atomic<std::int64_t> acked{0};
  std::thread killer([&] {
    // Mid-way through the load, without warning.
    while (acked.load() < kPlayers * kWritesEach / 3)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_->Kill();
  });
  lapdash::testing::RunCoinWriters(server_->Host(), server_->Port(), writers, kWritesEach, acked);
  killer.join();
  ASSERT_LT(acked.load(), kPlayers * kWritesEach) << "the server was killed too late";

  Start();
  const auto coins = ReadBack(writers);
  for (std::size_t i = 0; i < writers.size(); ++i) {
    // Every acknowledged write is there; at most the one in flight when it died is too.
    EXPECT_GE(coins[i], writers[i].lastAcked) << writers[i].uid;
    EXPECT_LE(coins[i], writers[i].lastSent) << writers[i].uid;
  }
}

TEST_P(DbDurability, RefusedWritesInABatchLeaveTheirNeighboursBe) {
  // Players writing good and bad coins at once: the writes share transactions, and each bad one
  // is rolled back alone.
  constexpr int kEach = 40;
  auto writers = Writers();
  writers.resize(50);
  std::vector<int> wrongAnswers(writers.size(), 0);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < writers.size(); ++i) {
    threads.emplace_back([&, i] {
      httplib::Client client(server_->Host(), server_->Port());
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      const std::string target = At("/USERS/" + writers[i].uid + "/coin", writers[i].token);
      for (int value = 1; value <= kEach; ++value) {
        const bool good = value % 2 == 1;  // the last one (kEach is even) is bad
        auto answer = client.Put(target, std::to_string(good ? value : -value), "application/json");
        if (!answer || answer->status != (good ? 200 : 403)) ++wrongAnswers[i];
      }
    });
  }
  for (auto& t : threads)
    t.join();
  const auto coins = ReadBack(writers);
  for (std::size_t i = 0; i < writers.size(); ++i) {
    EXPECT_EQ(wrongAnswers[i], 0) << writers[i].uid;
    EXPECT_EQ(coins[i], kEach - 1) << writers[i].uid;
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, DbDurability, lapdash::testing::kEveryStore,
                         lapdash::testing::StoreKindName);

}  // namespace
}  // namespace lapdash::server::db
