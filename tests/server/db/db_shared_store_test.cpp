// Two lapdash-server instances on one PostgreSQL database, as behind a load balancer: what is
// written through one is read, streamed and ETag-checked through the other; a sign-in made
// through one holds on the other; a hundred players spread over both lose no write; and a key
// rotation asked of both happens once.
#include <array>
#include <atomic>
#include <pqxx/pqxx>
#include <thread>

#include "server/auth/form.h"
#include "server/auth/key_ring.h"
#include "server/db/db_fixture.h"
#include "server/db/stream_reader.h"
#include "server/support/coin_writers.h"
#include "server/support/postgres_process.h"
#include "server/support/sign_in_client.h"

namespace lapdash::server::db {
namespace {

using lapdash::testing::CoinWriter;
using lapdash::testing::ServerProcess;
using lapdash::testing::StoreKind;
using nlohmann::json;

class SharedStore : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(store_.Make(StoreKind::Postgres, error)) << error;
    std::ofstream(folder_.Path() / "admin.key") << kAdmin << "\n";
    for (int i = 0; i < 2; ++i) {
      std::vector<std::string> args = {"--admin-key-file", (folder_.Path() / "admin.key").string(),
                                       "--threads",        "128",
                                       "--public-url",     "http://game.lapdash.test"};
      const auto storeArgs = store_.Args();
      args.insert(args.end(), storeArgs.begin(), storeArgs.end());
      // Each instance has a data folder of its own (its advert files and its lock); all answer
      // to the one address the balancer is reached by, the issuer of their sign-in tokens.
      servers_[i] =
          ServerProcess::Start(folder_.Path() / ("data" + std::to_string(i)), args, error);
      ASSERT_TRUE(servers_[i]) << error;
    }
    keys_ = store_.Keys("session", {}, error);
    ASSERT_TRUE(keys_) << error;
  }

  std::string Token(const std::string& uid) const {
    return auth::MintSessionToken(*keys_, {uid, "Player " + uid, uid + "@example.com"},
                                  "lapdash-game", auth::UnixNow(), 3600);
  }
  httplib::Client Client(int i) const {
    httplib::Client client(servers_[i]->Host(), servers_[i]->Port());
    client.set_read_timeout(10, 0);
    return client;
  }
  // count players named prefix0, prefix1, ..., alternately on instance 0 and instance 1.
  std::array<std::vector<CoinWriter>, 2> PlayersOverBoth(const std::string& prefix,
                                                         int count) const {
    std::array<std::vector<CoinWriter>, 2> halves;
    for (int i = 0; i < count; ++i) {
      CoinWriter w;
      w.uid = prefix + std::to_string(i);
      w.token = Token(w.uid);
      halves[static_cast<std::size_t>(i % 2)].push_back(std::move(w));
    }
    return halves;
  }
  // Each half writes through its own instance, both at once.
  void WriteThroughBoth(std::array<std::vector<CoinWriter>, 2>& halves, int writesEach,
                        std::atomic<std::int64_t>& acked) {
    std::thread other([&] {
      lapdash::testing::RunCoinWriters(servers_[1]->Host(), servers_[1]->Port(), halves[1],
                                       writesEach, acked);
    });
    lapdash::testing::RunCoinWriters(servers_[0]->Host(), servers_[0]->Port(), halves[0],
                                     writesEach, acked);
    other.join();
  }
  static std::string At(const std::string& path, const std::string& token) {
    return path + ".json?auth=" + token;
  }

  lapdash::testing::TempFolder folder_{"shared"};
  lapdash::testing::TestStore store_;
  std::unique_ptr<ServerProcess> servers_[2];
  std::unique_ptr<auth::KeyRing> keys_;
};

TEST_F(SharedStore, AWriteThroughOneIsReadStreamedAndEtagCheckedThroughTheOther) {
  const std::string token = Token("ann");
  StreamReader stream(servers_[1]->Host(), servers_[1]->Port(), At("/USERS/ann", token));
  ASSERT_TRUE(stream.WaitFor(1));
  EXPECT_EQ(stream.Events()[0].data, json({{"path", "/"}, {"data", nullptr}}));

  auto a = Client(0);
  auto b = Client(1);
  auto put = a.Put(At("/USERS/ann/coin", token), "5", "application/json");
  ASSERT_TRUE(put && put->status == 200);
  const std::string etagFive = put->get_header_value("ETag");
  auto read = b.Get(At("/USERS/ann/coin", token));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->body, "5");
  EXPECT_EQ(read->get_header_value("ETag"), etagFive);
  ASSERT_TRUE(stream.WaitFor(2));
  EXPECT_EQ(stream.Events()[1].name, "put");
  EXPECT_EQ(stream.Events()[1].data, json({{"path", "/coin"}, {"data", 5}}));

  // A change through one instance makes the other refuse a write on the older ETag.
  ASSERT_EQ(a.Put(At("/USERS/ann/coin", token), "6", "application/json")->status, 200);
  const httplib::Headers stale = {{"If-Match", etagFive}};
  auto refused = b.Put(At("/USERS/ann/coin", token), stale, "9", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 412);
  EXPECT_EQ(refused->body, "6");
  const httplib::Headers current = {{"If-Match", refused->get_header_value("ETag")}};
  EXPECT_EQ(b.Put(At("/USERS/ann/coin", token), current, "9", "application/json")->status, 200);
  EXPECT_EQ(Body(a.Get(At("/USERS/ann/coin", token))), 9);

  // A merge through the other instance reaches the stream as a merge.
  ASSERT_EQ(a.Patch(At("/USERS/ann", token), R"({"rD":"2027-01-04"})", "application/json")->status,
            200);
  ASSERT_TRUE(stream.WaitFor(5));
  const auto events = stream.Events();
  EXPECT_EQ(events[2].data, json({{"path", "/coin"}, {"data", 6}}));
  EXPECT_EQ(events[3].data, json({{"path", "/coin"}, {"data", 9}}));
  EXPECT_EQ(events[4].name, "patch");
  EXPECT_EQ(events[4].data, json({{"path", "/"}, {"data", {{"rD", "2027-01-04"}}}}));
}

TEST_F(SharedStore, ASignInThroughOneHoldsOnTheOther) {
  const auto& a = *servers_[0];
  const auto& b = *servers_[1];
  const auto signedIn = lapdash::testing::SignIn(a.Host(), a.Port(), "Bo", "bo@example.com");
  ASSERT_TRUE(signedIn.ok) << signedIn.error;
  // The ID token from one opens the player's record on the other.
  auto client = Client(1);
  auto put =
      client.Put(At("/USERS/" + signedIn.uid + "/coin", signedIn.idToken), "3", "application/json");
  ASSERT_TRUE(put);
  EXPECT_EQ(put->status, 200) << put->body;
  // The refresh token from one is swapped on the other, and spent on both.
  const auto body = json{{"grant_type", "refresh_token"}, {"refresh_token", signedIn.refreshToken}};
  const auto refreshed =
      lapdash::testing::PostJson(b.Host(), b.Port(), "/auth/v1/token", body.dump());
  ASSERT_EQ(refreshed.status, 200) << refreshed.body;
  EXPECT_EQ(json::parse(refreshed.body)["user_id"], signedIn.uid);
  const auto again = lapdash::testing::PostJson(a.Host(), a.Port(), "/auth/v1/token", body.dump());
  EXPECT_EQ(again.status, 400) << again.body;
  // The same account signs in through the other instance as the same user.
  const auto second = lapdash::testing::SignIn(b.Host(), b.Port(), "Bo", "bo@example.com");
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_EQ(second.uid, signedIn.uid);
}

TEST_F(SharedStore, ASignInMayHopBetweenInstancesAtEveryStepAndEachSecretIsSpentOnce) {
  using namespace lapdash::testing;
  const auto& a = *servers_[0];
  const auto& b = *servers_[1];
  const AuthorizeRequest request = MakeAuthorizeRequest();
  const StepAnswer page = GetAuthorize(a.Host(), a.Port(), request);
  ASSERT_EQ(page.status, 200) << page.body;
  const std::string form = auth::FormText({{"request", RequestIdOf(page.body)},
                                           {"account", "new"},
                                           {"name", "Hop"},
                                           {"email", "hop@example.com"},
                                           {"consent", "allow"}});
  const StepAnswer allowed = PostAuthorize(b.Host(), b.Port(), form);
  ASSERT_EQ(allowed.status, 302) << allowed.body;
  // The page's request answered once: the same form again, on either instance, is refused.
  EXPECT_NE(PostAuthorize(a.Host(), a.Port(), form).status, 302);
  const std::string code = QueryParameter(allowed.location, "code");
  ASSERT_FALSE(code.empty()) << allowed.location;
  const StepAnswer token = PostToken(a.Host(), a.Port(), code, request.redirectUri,
                                     request.clientId, request.codeVerifier);
  ASSERT_EQ(token.status, 200) << token.body;
  EXPECT_NE(PostToken(b.Host(), b.Port(), code, request.redirectUri, request.clientId,
                      request.codeVerifier)
                .status,
            200);
  const std::string idToken = json::parse(token.body).value("id_token", "");
  const SignInResult session = SignInWithIdp(b.Host(), b.Port(), idToken, request.nonce);
  ASSERT_TRUE(session.ok) << session.error;
  // The provider's ID token turns into one session only, whichever instance sees it again.
  EXPECT_FALSE(SignInWithIdp(a.Host(), a.Port(), idToken, request.nonce).ok);
}

TEST_F(SharedStore, EachInstanceLogsItsStoreMaskedAndNeverThePassword) {
  auto client = Client(0);
  ASSERT_EQ(client.Get(At("/USERS/cy", Token("cy")))->status, 200);
  for (const auto& server : servers_) {
    EXPECT_TRUE(server->WaitForLine("lapdash-server store postgresql://lapdash@127.0.0.1:"));
    EXPECT_TRUE(server->WaitForLine("password=***"));
    for (const auto& line : server->Lines())
      EXPECT_EQ(line.find(store_.Password()), std::string::npos) << line;
  }
}

TEST_F(SharedStore, AHundredPlayersOverBothInstancesLoseNothing) {
  constexpr int kPlayers = 100;
  constexpr int kWritesEach = 100;
  auto halves = PlayersOverBoth("player", kPlayers);
  std::atomic<std::int64_t> acked{0};
  WriteThroughBoth(halves, kWritesEach, acked);
  EXPECT_EQ(acked.load(), kPlayers * kWritesEach);
  for (int side = 0; side < 2; ++side) {
    // Read back through the instance the player did not write through.
    auto client = Client(1 - side);
    for (const auto& w : halves[static_cast<std::size_t>(side)]) {
      EXPECT_EQ(w.failures, 0) << w.uid << ": " << w.lastError;
      EXPECT_EQ(Body(client.Get(At("/USERS/" + w.uid + "/coin", w.token))), kWritesEach) << w.uid;
    }
  }
}

TEST_F(SharedStore, TheInstancesComeBackWhenTheDatabaseRestarts) {
  const std::string token = Token("dee");
  auto a = Client(0);
  auto b = Client(1);
  ASSERT_EQ(a.Put(At("/USERS/dee/coin", token), "1", "application/json")->status, 200);
  StreamReader stream(servers_[1]->Host(), servers_[1]->Port(), At("/USERS/dee", token));
  ASSERT_TRUE(stream.WaitFor(1));
  std::string error;
  auto* pg = lapdash::testing::PostgresProcess::Shared(error);
  ASSERT_TRUE(pg) << error;
  ASSERT_TRUE(pg->Restart(error)) << error;
  // A request on a dropped connection may fail (500, never acknowledged); within a few
  // seconds each instance writes and reads again.
  int status = 0;
  for (int i = 0; i < 50 && status != 200; ++i) {
    auto put = a.Put(At("/USERS/dee/coin", token), "2", "application/json");
    status = put ? put->status : 0;
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(status, 200);
  json read;
  for (int i = 0; i < 50 && read != json(2); ++i) {
    read = Body(b.Get(At("/USERS/dee/coin", token)));
    if (read != json(2)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(read, 2);
  // The stream opened before the restart hears the write made after it.
  ASSERT_TRUE(stream.WaitFor(2, std::chrono::seconds(10)));
  EXPECT_EQ(stream.Events()[1].data, json({{"path", "/coin"}, {"data", 2}}));
  // Sign-in works again too.
  const auto signedIn =
      lapdash::testing::SignIn(servers_[1]->Host(), servers_[1]->Port(), "Dee", "dee@example.com");
  EXPECT_TRUE(signedIn.ok) << signedIn.error;
}

TEST_F(SharedStore, ADatabaseRestartUnderLoadLosesNoAcknowledgedWrite) {
  constexpr int kPlayers = 40;
  constexpr int kWritesEach = 200;
  auto halves = PlayersOverBoth("crash", kPlayers);
  std::string error;
  auto* pg = lapdash::testing::PostgresProcess::Shared(error);
  ASSERT_TRUE(pg) << error;
  std::atomic<std::int64_t> acked{0};
  bool restarted = false;
  std::thread restarter([&] {
    while (acked.load() < kPlayers * kWritesEach / 3)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    restarted = pg->Restart(error);
  });
  WriteThroughBoth(halves, kWritesEach, acked);
  restarter.join();
  ASSERT_TRUE(restarted) << error;
  ASSERT_LT(acked.load(), kPlayers * kWritesEach) << "the database restarted too late";
  auto client = Client(0);
  for (const auto& half : halves) {
    for (const auto& w : half) {
      json coin;
      for (int i = 0; i < 50 && !coin.is_number(); ++i) {
        coin = Body(client.Get(At("/USERS/" + w.uid + "/coin", w.token)));
        if (!coin.is_number()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      ASSERT_TRUE(coin.is_number()) << w.uid << " (acknowledged " << w.lastAcked << ")";
      EXPECT_GE(coin.get<std::int64_t>(), w.lastAcked) << w.uid << " lost an acknowledged write";
      EXPECT_LE(coin.get<std::int64_t>(), w.lastSent) << w.uid;
    }
  }
}

TEST(SharedStoreKeys, WithAPassphraseTheKeysAreStoredEncryptedAndOpenOnlyWithIt) {
  lapdash::testing::TempFolder folder("shared_keys");
  lapdash::testing::TestStore store;
  std::string error;
  ASSERT_TRUE(store.Make(StoreKind::Postgres, error)) << error;
  const std::string passphrase = "a passphrase of the tests";
  std::ofstream(folder.Path() / "passphrase") << passphrase << "\n";
  auto args = store.Args();
  args.insert(args.end(), {"--key-passphrase-file", (folder.Path() / "passphrase").string()});
  auto server = ServerProcess::Start(folder.Path() / "data", args, error);
  ASSERT_TRUE(server) << error;
  const auto signedIn =
      lapdash::testing::SignIn(server->Host(), server->Port(), "Kay", "kay@example.com");
  ASSERT_TRUE(signedIn.ok) << signedIn.error;
  const std::string rows = store.TableText("signing_keys");
  EXPECT_NE(rows.find("BEGIN ENCRYPTED PRIVATE KEY"), std::string::npos) << rows.substr(0, 200);
  EXPECT_EQ(rows.find("BEGIN PRIVATE KEY"), std::string::npos);
  // Without the passphrase, or with another, the ring does not open; with it, the session
  // token the server signed checks out.
  EXPECT_FALSE(store.Keys("session", {}, error));
  EXPECT_NE(error.find("is encrypted: give the key passphrase"), std::string::npos) << error;
  store.SetKeyPassphrase("another passphrase, wrong");
  EXPECT_FALSE(store.Keys("session", {}, error));
  EXPECT_NE(error.find("does not open with the key passphrase"), std::string::npos) << error;
  store.SetKeyPassphrase(passphrase);
  auto keys = store.Keys("session", {}, error);
  ASSERT_TRUE(keys) << error;
  json claims;
  EXPECT_TRUE(keys->Verify(signedIn.idToken, claims, error)) << error;
  // A second instance without the passphrase refuses to start, saying why.
  auto without = ServerProcess::Start(folder.Path() / "data2", store.Args(), error);
  EXPECT_FALSE(without);
  EXPECT_NE(error.find("is encrypted"), std::string::npos) << error;
}

TEST_F(SharedStore, AKeyRotationAskedOfEveryInstanceHappensOnce) {
  std::string error;
  auto first = store_.Keys("provider", {}, error);
  ASSERT_TRUE(first) << error;
  auto second = store_.Keys("provider", {}, error);
  ASSERT_TRUE(second) << error;
  const std::string before = first->CurrentKeyId();
  ASSERT_EQ(second->CurrentKeyId(), before);
  // Both find the key old at once; one makes the new key, the other takes it.
  bool rotated[2] = {false, false};
  std::thread other([&] {
    std::string why;
    rotated[1] = second->Rotate(why);
  });
  rotated[0] = first->Rotate(error);
  other.join();
  ASSERT_TRUE(rotated[0] && rotated[1]) << error;
  EXPECT_NE(first->CurrentKeyId(), before);
  EXPECT_EQ(first->CurrentKeyId(), second->CurrentKeyId());
  pqxx::connection connection(store_.Uri());
  pqxx::nontransaction work(connection);
  const auto rows = work.exec("SELECT number FROM signing_keys WHERE ring = 'provider' ORDER BY 1");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][0].as<int>(), 2);
  // A token signed by the new key is good on a ring that has not looked since it opened.
  auto late = store_.Keys("provider", {}, error);
  ASSERT_TRUE(late) << error;
  json claims;
  EXPECT_TRUE(late->Verify(first->Sign({{"sub", "x"}}), claims, error)) << error;
  EXPECT_TRUE(second->Verify(first->Sign({{"sub", "x"}}), claims, error)) << error;
}

}  // namespace
}  // namespace lapdash::server::db
