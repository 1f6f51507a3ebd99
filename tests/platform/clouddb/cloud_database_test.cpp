// HttpCloudDatabase against the real server, signed in through HttpCloudAuth: reading a node
// that is there and one that is not, whole-value, number and text writes, child names refused
// before anything is sent, 401 without a sign-in, and a server that goes away mid-write (a
// failure within the time-out, not a hang).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "platform/cloudauth/http_cloud_auth.h"
#include "platform/clouddb/http_cloud_database.h"
#include "platform/net/curl_http_client.h"
#include "support/cloud_server.h"

namespace lapdash::testing {
namespace {

using namespace std::chrono_literals;

// A signed-in player's clients on one server.
struct Player {
  // The order of these members matters: they are constructed from top to bottom, auth is built
  // with http, and database with both. Destruction runs the other way, so the clients go before
  // what they were given.
  CurlTaskHttpClient http;
  HttpCloudAuth auth;
  HttpCloudDatabase database;
  std::string uid;
  std::string token;

  Player(CloudServer& server, CloudDatabaseOptions options = {})
      : auth(server.AuthUrl(), http), database(server.Url(), auth, http, options) {}

  ::testing::AssertionResult SignIn(CloudServer& server) {
    // An AssertionResult lets callers write ASSERT_TRUE(SignIn(...)) and still see the reason for
    // a failure.
    std::string error;
    const ProviderCredential credential = server.NewCredential(error);
    if (credential.idToken.empty()) return ::testing::AssertionFailure() << error;
    const Task<CloudUser> user = auth.SignInWithCredential(credential);
    // The status is read only once the wait has ended with a finished task.
    if (!user.WaitFor(10) || user.Status() != TaskStatus::Succeeded) {
      return ::testing::AssertionFailure() << "sign-in: " << user.Error();
    }
    uid = user.Result().userId;
    // There is no wait here because a token fresh from the sign-in is held by the client, and the
    // task is complete when it is returned.
    token = auth.SessionToken().Result();
    return ::testing::AssertionSuccess();
  }
  // Before SignIn the uid is empty, which would make this an invalid reference, since empty child
  // names are refused.
  DatabaseReference Mine() { return database.RootReference().Child("USERS").Child(uid); }
};

class CloudDatabaseTest : public CloudServerSuite<CloudDatabaseTest> {
 public:
  static constexpr const char* kServerFolder = "clouddb";

 protected:
  void SetUp() override {
    ASSERT_TRUE(server_);
    // Each test signs in a player of its own, so records written by one test are not under the
    // node another one reads.
    player_ = std::make_unique<Player>(*server_);
    ASSERT_TRUE(player_->SignIn(*server_));
  }

  // The node's value as the server holds it (read with the player's token).
  std::string Stored(const std::string& path) const {
    // This goes past the client under test, so a write is checked against what the server really
    // stored.
    return server_->Get(path, player_->token).body;
  }

  std::unique_ptr<Player> player_;
};

TEST_F(CloudDatabaseTest, ReadsANodeThatIsThereAndOneThatIsNot) {
  // The record is put there directly, so the test of reading does not depend on the client's own
  // writes.
  ASSERT_EQ(
      server_->Put("/USERS/" + player_->uid, R"({"coin":2500,"rD":"2026-12-24"})", player_->token),
      200);
  const Task<DataSnapshot> there = player_->Mine().GetValueAsync();
  ASSERT_TRUE(Ends(there));
  ASSERT_EQ(there.Status(), TaskStatus::Succeeded) << there.Error();
  EXPECT_TRUE(there.Result().exists);
  EXPECT_EQ(there.Result().json, R"({"coin":2500,"rD":"2026-12-24"})");

  const Task<DataSnapshot> leaf = player_->Mine().Child("coin").GetValueAsync();
  ASSERT_TRUE(Ends(leaf));
  // A leaf comes back as its JSON text, here a bare number, and not wrapped in an object.
  EXPECT_EQ(leaf.Result().json, "2500");

  // A second new account has no record yet, and its own node is one it may read. A missing node is
  // therefore a successful read with exists false and the JSON text null, not an error.
  Player other(*server_);
  ASSERT_TRUE(other.SignIn(*server_));
  const Task<DataSnapshot> missing = other.Mine().GetValueAsync();
  ASSERT_TRUE(Ends(missing));
  ASSERT_EQ(missing.Status(), TaskStatus::Succeeded) << missing.Error();
  EXPECT_FALSE(missing.Result().exists);
  EXPECT_EQ(missing.Result().json, "null");
}

TEST_F(CloudDatabaseTest, WritesAWholeValueANumberAndAText) {
  const DatabaseReference mine = player_->Mine();
  const Task<NoResult> whole = mine.SetRawJsonValueAsync(R"({"coin":0,"rD":""})");
  ASSERT_TRUE(Ends(whole));
  ASSERT_EQ(whole.Status(), TaskStatus::Succeeded) << whole.Error();
  EXPECT_EQ(Stored("/USERS/" + player_->uid), R"({"coin":0,"rD":""})");

  // Both writes are started before either is awaited. They go to different children, so the result
  // is the same in whichever order they arrive. The number is the largest a signed 32-bit integer
  // holds.
  const Task<NoResult> number = mine.Child("coin").SetValueAsync(2147483647);
  const Task<NoResult> text = mine.Child("rD").SetValueAsync("24.12.2026 \"x\"");
  ASSERT_TRUE(Ends(number));
  ASSERT_TRUE(Ends(text));
  ASSERT_EQ(number.Status(), TaskStatus::Succeeded) << number.Error();
  ASSERT_EQ(text.Status(), TaskStatus::Succeeded) << text.Error();
  // The quotes inside the text have to be escaped on the way out, or the body would not be valid
  // JSON.
  EXPECT_EQ(Stored("/USERS/" + player_->uid), R"({"coin":2147483647,"rD":"24.12.2026 \"x\""})");

  // What the rules refuse is a failure with the database's message, and nothing changes.
  const Task<NoResult> refused = mine.Child("coin").SetValueAsync("many");
  ASSERT_TRUE(Ends(refused));
  ASSERT_TRUE(refused.IsFaulted());
  EXPECT_EQ(refused.Error(),
            "writing /USERS/" + player_->uid + "/coin refused: Permission denied (HTTP 403)");
  // The number from the earlier write is still there, so the refused text replaced nothing.
  EXPECT_EQ(Stored("/USERS/" + player_->uid + "/coin"), "2147483647");
}

TEST_F(CloudDatabaseTest, BadChildNamesAndValuesAreRefusedBeforeAnythingIsSent) {
  const DatabaseReference root = player_->database.RootReference();
  struct Case {
    std::string name;
    const char* error;
  };
  // The line names the first forbidden character, so "a[0]" is reported for '[' and not for ']'.
  // Control characters are shown as '?', which keeps the error on one line. The name with a zero
  // byte is built with an explicit length of 3, as it would otherwise end after "a".
  const Case cases[] = {
      {"", "a child name is empty"},
      {"a/b", "child name \"a/b\" holds '/' (names cannot hold / . # $ [ ] %)"},
      {"..", "child name \"..\" holds '.' (names cannot hold / . # $ [ ] %)"},
      {"x#", "child name \"x#\" holds '#' (names cannot hold / . # $ [ ] %)"},
      {"$uid", "child name \"$uid\" holds '$' (names cannot hold / . # $ [ ] %)"},
      {"a[0]", "child name \"a[0]\" holds '[' (names cannot hold / . # $ [ ] %)"},
      {"b]", "child name \"b]\" holds ']' (names cannot hold / . # $ [ ] %)"},
      {"%2e", "child name \"%2e\" holds '%' (names cannot hold / . # $ [ ] %)"},
      {std::string("a\nb"), "child name \"a?b\" holds a control character"},
      {std::string("a\0b", 3), "child name \"a?b\" holds a control character"},
  };
  std::this_thread::sleep_for(100ms);  // the sign-in's request lines are all printed
  // The server's printed lines serve as the request count: if it is unchanged at the end, nothing
  // was sent.
  const std::size_t before = server_->Process().Lines().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // The bad name sits in the middle of the path, and the valid child after it must not hide the
    // error.
    const DatabaseReference bad = root.Child("USERS").Child(c.name).Child("coin");
    EXPECT_FALSE(bad.Valid());
    EXPECT_EQ(bad.Error(), c.error);
    const Task<DataSnapshot> read = bad.GetValueAsync();
    const Task<NoResult> write = bad.SetValueAsync(1);
    ASSERT_TRUE(read.IsFaulted() && write.IsFaulted());  // at once
    EXPECT_EQ(read.Error(), c.error);
    EXPECT_EQ(write.Error(), c.error);
  }
  const Task<NoResult> notJson = player_->Mine().SetRawJsonValueAsync("{coin:1}");
  ASSERT_TRUE(notJson.IsFaulted());
  EXPECT_EQ(notJson.Error(), "the value to write at /USERS/" + player_->uid + " is not JSON");
  // The bytes 0xFF and 0xFE never occur in UTF-8, so the text cannot be sent as JSON.
  const Task<NoResult> notUtf8 = player_->Mine().Child("rD").SetValueAsync("\xff\xfe");
  ASSERT_TRUE(notUtf8.IsFaulted());
  EXPECT_EQ(notUtf8.Error(), "the text to write at /USERS/" + player_->uid + "/rD is not UTF-8");
  // A request that had slipped through gets time to show up in the server's lines before they are
  // counted.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(server_->Process().Lines().size(), before);  // not one request reached the server
}

TEST_F(CloudDatabaseTest, WithoutASignInThePlayersNodesAnswer401) {
  Player stranger(*server_);  // never signed in: no token is sent
  // The node belongs to the signed-in player, but the reference comes from the stranger's database
  // and so uses the stranger's empty session.
  const DatabaseReference node =
      stranger.database.RootReference().Child("USERS").Child(player_->uid);
  const Task<DataSnapshot> read = node.GetValueAsync();
  const Task<NoResult> write = node.SetRawJsonValueAsync(R"({"coin":1,"rD":""})");
  ASSERT_TRUE(Ends(read));
  ASSERT_TRUE(Ends(write));
  ASSERT_TRUE(read.IsFaulted());
  EXPECT_EQ(read.Error(),
            "reading /USERS/" + player_->uid + " refused: Permission denied (HTTP 401)");
  ASSERT_TRUE(write.IsFaulted());
  EXPECT_NE(write.Error().find("(HTTP 401)"), std::string::npos) << write.Error();
  // After a sign-out the client sends no token either.
  ASSERT_TRUE(Ends(player_->auth.SignOut()));
  // The uid is kept in Player and survives the sign-out, so the path is the same as before and
  // only the token is gone.
  const Task<DataSnapshot> afterSignOut = player_->Mine().GetValueAsync();
  ASSERT_TRUE(Ends(afterSignOut));
  EXPECT_NE(afterSignOut.Error().find("(HTTP 401)"), std::string::npos) << afterSignOut.Error();
}

TEST(CloudDatabaseServerGone, AServerThatGoesAwayMidWriteIsAFailureNotAHang) {
  std::string error;
  // This test kills its server, so it starts one of its own and not the one the suite's tests
  // share.
  auto server = CloudServer::Start("clouddb_gone", error);
  ASSERT_TRUE(server) << error;
  CloudDatabaseOptions options;
  options.requestTimeoutSeconds = 5;
  Player player(*server, options);
  ASSERT_TRUE(player.SignIn(*server));
  // The server stops answering (frozen), takes the write, then dies.
  ASSERT_EQ(kill(static_cast<pid_t>(server->Process().Pid()), SIGSTOP), 0);
  const auto start = std::chrono::steady_clock::now();
  const Task<NoResult> write = player.Mine().SetRawJsonValueAsync(R"({"coin":5,"rD":""})");
  std::this_thread::sleep_for(200ms);
  // The write must still be pending here, or the kill below would not interrupt anything.
  EXPECT_FALSE(write.IsCompleted());
  server->Process().Kill();
  ASSERT_TRUE(Ends(write, 10));
  // The limit of 4 s is below the 5 s request time-out, so passing shows that the lost connection
  // ended the write and not the time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);  // well before the time-out
  ASSERT_TRUE(write.IsFaulted());
  // Finding the prefix at position 0 means the line starts with it. A failed transfer names the
  // method and address, where an answer from the server would say "refused".
  EXPECT_EQ(write.Error().rfind("writing /USERS/" + player.uid + ": PUT http://", 0), 0u)
      << write.Error();
  // And the next one fails at once: nobody listens there now.
  const Task<DataSnapshot> read = player.Mine().GetValueAsync();
  ASSERT_TRUE(Ends(read, 10));
  EXPECT_TRUE(read.IsFaulted());
}

TEST(NullCloudDatabase, EveryOperationFailsAtOnce) {
  NullCloudDatabase database;
  const DatabaseReference node = database.RootReference().Child("CONSTANTS");
  // References are still built and checked without a service; only the operations on them fail.
  EXPECT_TRUE(node.Valid());
  EXPECT_EQ(node.Path(), "/CONSTANTS");
  const Task<DataSnapshot> read = node.GetValueAsync();
  const Task<NoResult> write = node.SetValueAsync(3);
  ASSERT_TRUE(read.IsFaulted() && write.IsFaulted());
  EXPECT_EQ(read.Error(), kNoCloudDatabase);
  EXPECT_EQ(write.Error(), kNoCloudDatabase);
  // A default-constructed reference belongs to no database, and reading through it must not
  // succeed either.
  EXPECT_FALSE(DatabaseReference().GetValueAsync().Status() == TaskStatus::Succeeded);
}

}  // namespace
}  // namespace lapdash::testing
