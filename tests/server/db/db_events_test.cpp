// Event streams of the database against the real server: the first value, changes made by
// other clients as put and patch events relative to the stream's path, the stream ending when
// the server stops, and the cap on open streams that keeps request threads for other requests.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "server/db/db_fixture.h"
#include "server/db/stream_reader.h"

namespace lapdash::server::db {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

class DbEvents : public DbServerTest {};

TEST_P(DbEvents, AStreamGetsTheValueThenEveryChangeBelowItsPathAndEndsWithTheServer) {
  const std::string alice = Token("alice");
  auto client = Client();
  ASSERT_EQ(client.Put(At("/USERS/alice", alice), R"({"coin":1})", "application/json")->status,
            200);
  StreamReader stream(server_->Host(), server_->Port(), At("/USERS/alice", alice));
  ASSERT_TRUE(stream.WaitFor(1));
  EXPECT_EQ(stream.Events()[0].name, "put");
  EXPECT_EQ(stream.Events()[0].data, json::parse(R"({"path":"/","data":{"coin":1}})"));

  // Changes by another client (another connection, here with a second token of alice's).
  auto other = Client();
  const std::string again = Token("alice");
  ASSERT_EQ(other.Put(At("/USERS/alice/coin", again), "2", "application/json")->status, 200);
  ASSERT_EQ(other.Put(At("/USERS/bob", Token("bob")), R"({"coin":9})", "application/json")->status,
            200);  // not below the stream: no event
  ASSERT_EQ(other.Patch(At("/USERS/alice", again), R"({"rD":"x","coin":null})", "application/json")
                ->status,
            200);
  ASSERT_EQ(other.Delete(At("/USERS/alice", again))->status, 200);
  ASSERT_TRUE(stream.WaitFor(4));
  const auto events = stream.Events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1].name, "put");
  EXPECT_EQ(events[1].data, json::parse(R"({"path":"/coin","data":2})"));
  EXPECT_EQ(events[2].name, "patch");
  EXPECT_EQ(events[2].data, json::parse(R"({"path":"/","data":{"rD":"x","coin":null}})"));
  EXPECT_EQ(events[3].name, "put");
  EXPECT_EQ(events[3].data, json::parse(R"({"path":"/","data":null})"));

  // Stopping the server ends the stream at once.
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(server_->Stop(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  EXPECT_TRUE(stream.WaitForEnd(5s));
  EXPECT_EQ(stream.Status(), 200);
}

TEST_P(DbEvents, AStreamAboveAWriteAndAStreamBelowOne) {
  const std::string admin = kAdmin;
  auto client = Client();
  ASSERT_EQ(
      client.Put(At("/CONSTANTS", admin), R"({"a":{"b":1},"c":2})", "application/json")->status,
      200);
  StreamReader below(server_->Host(), server_->Port(), At("/CONSTANTS/a/b", Token("p")));
  ASSERT_TRUE(below.WaitFor(1));
  EXPECT_EQ(below.Events()[0].data, json::parse(R"({"path":"/","data":1})"));
  // A merge above the stream that leaves its child alone says nothing to it; one that writes
  // its child tells it its new value.
  ASSERT_EQ(client.Patch(At("/CONSTANTS", admin), R"({"c":3})", "application/json")->status, 200);
  ASSERT_EQ(client.Patch(At("/CONSTANTS", admin), R"({"a":{"b":5}})", "application/json")->status,
            200);
  ASSERT_EQ(client.Put(At("/CONSTANTS", admin), R"({"a":{"b":[7]}})", "application/json")->status,
            200);
  ASSERT_TRUE(below.WaitFor(3));
  const auto events = below.Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].data, json::parse(R"({"path":"/","data":5})"));
  EXPECT_EQ(events[2].data, json::parse(R"({"path":"/","data":[7]})"));
}

TEST_P(DbEvents, StreamsAreCappedSoOtherRequestsStillGetThreads) {
  server_.reset();
  // Keep-alives every 100 ms, so a client that went is found out quickly.
  setenv("LAPDASH_DB_KEEPALIVE_MS", "100", 1);
  Start({"--threads", "4"});  // two streams at most
  unsetenv("LAPDASH_DB_KEEPALIVE_MS");
  const std::string token = Token("p");
  auto first =
      std::make_unique<StreamReader>(server_->Host(), server_->Port(), At("/CONSTANTS", token));
  StreamReader second(server_->Host(), server_->Port(), At("/CONSTANTS", token));
  ASSERT_TRUE(first->WaitFor(1));
  ASSERT_TRUE(second.WaitFor(1));
  {
    StreamReader third(server_->Host(), server_->Port(), At("/CONSTANTS", token));
    EXPECT_TRUE(third.WaitForEnd(10s));
    EXPECT_EQ(third.Status(), 503);
  }
  auto client = Client();
  auto plain = client.Get(At("/CONSTANTS", token));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 200);

  // Idle streams are kept alive.
  ASSERT_TRUE(second.WaitFor(3));
  EXPECT_EQ(second.Events()[1].name, "keep-alive");
  EXPECT_TRUE(second.Events()[1].data.is_null());

  // A client that goes is noticed at the next keep-alive it would get, and frees its place.
  first->Cancel();
  first.reset();
  bool admitted = false;
  for (int attempt = 0; attempt < 50 && !admitted; ++attempt) {
    StreamReader next(server_->Host(), server_->Port(), At("/CONSTANTS", token));
    admitted = next.WaitFor(1, 2s);
    if (!admitted) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(admitted);
}

TEST_P(DbEvents, AStreamIsRefusedLikeAReadWhenTheRulesSayNo) {
  StreamReader stream(server_->Host(), server_->Port(), At("/USERS/alice", Token("bob")));
  EXPECT_TRUE(stream.WaitForEnd(10s));
  EXPECT_EQ(stream.Status(), 403);
  EXPECT_TRUE(stream.Events().empty());
}

INSTANTIATE_TEST_SUITE_P(Stores, DbEvents, lapdash::testing::kEveryStore,
                         lapdash::testing::StoreKindName);

}  // namespace
}  // namespace lapdash::server::db
