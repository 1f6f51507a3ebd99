// The built-in rules as the server applies them: a player's own record, other players' records,
// tokens that are forged, expired or signed by another key, the constants, and the validation of
// records as they would be after each write. Also a rules file given with --rules, and a bad one.
#include "server/db/db_fixture.h"

namespace lapdash::server::db {
namespace {

using nlohmann::json;

// Each test sends requests to a running server as several callers: Token() signs with the key ring
// the fixture opened from the server's own data folder, and At() puts the token in the auth query
// option. A missing or unacceptable token gives 401, while a good one whose caller the rules do
// not let through gives 403. The tables of refusals read the record back, since a status alone
// would not show that nothing was written.
class DbRules : public DbServerTest {};

TEST_P(DbRules, APlayerReadsAndWritesOnlyTheirOwnRecord) {
  auto client = Client();
  const std::string alice = Token("alice");
  const std::string bob = Token("bob");
  auto put = client.Put(At("/USERS/alice", alice), R"({"coin":5,"rD":"abc"})", "application/json");
  ASSERT_TRUE(put);
  EXPECT_EQ(put->status, 200) << put->body;
  EXPECT_EQ(client.Put(At("/USERS/alice/coin", alice), "6", "application/json")->status, 200);
  EXPECT_EQ(Body(client.Get(At("/USERS/alice", alice))), json({{"coin", 6}, {"rD", "abc"}}));
  EXPECT_EQ(client.Patch(At("/USERS/alice", alice), R"({"rD":null})", "application/json")->status,
            200);
  EXPECT_EQ(Body(client.Get(At("/USERS/alice", alice))), json({{"coin", 6}}));

  // Every refusal answers the same, whether the record exists (alice) or not (carol).
  std::string deniedBody;
  struct Refusal {
    std::string method, path, token;
    int status;
  };
  const std::string forged = [&] {
    // A valid token of bob's with its claims swapped for alice's: the signature no longer fits.
    const std::string other = Token("alice");
    const auto dot1 = bob.find('.'), dot2 = bob.rfind('.');
    const auto odot1 = other.find('.'), odot2 = other.rfind('.');
    return bob.substr(0, dot1) + other.substr(odot1, odot2 - odot1) + bob.substr(dot2);
  }();
  std::string error;
  lapdash::testing::TempFolder otherKeys("db_keys");
  auto foreign = auth::KeyRing::Open(otherKeys.Path(), error);
  ASSERT_TRUE(foreign) << error;
  const std::string wronglySigned =
      auth::MintSessionToken(*foreign, {"alice", "", ""}, "lapdash-game", auth::UnixNow(), 3600);
  const std::string expired = auth::MintSessionToken(*keys_, {"alice", "", ""}, "lapdash-game",
                                                     auth::UnixNow() - 7200, 3600);
  const std::string otherAudience =
      auth::MintSessionToken(*keys_, {"alice", "", ""}, "another-app", auth::UnixNow(), 3600);
  const std::vector<Refusal> refusals = {
      {"GET", "/USERS/alice", bob, 403},
      {"GET", "/USERS/carol", bob, 403},
      {"PUT", "/USERS/alice/coin", bob, 403},
      {"PUT", "/USERS/carol/coin", bob, 403},
      {"DELETE", "/USERS/alice", bob, 403},
      {"GET", "/USERS/alice", "", 401},
      {"PUT", "/USERS/alice/coin", "", 401},
      {"GET", "/USERS", alice, 403},  // a read above the rule that allows it
      {"GET", "/", alice, 403},
      {"PUT", "/USERS", alice, 403},
      {"PUT", "/elsewhere", alice, 403},
      {"GET", "/USERS/alice", forged, 401},
      {"GET", "/USERS/alice", wronglySigned, 401},
      {"GET", "/USERS/alice", expired, 401},
      {"GET", "/USERS/alice", otherAudience, 401},
      {"PUT", "/USERS/alice/coin", expired, 401},
      {"GET", "/USERS/alice", "not-a-token", 401},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.method + " " + r.path);
    httplib::Result answer = r.method == "GET" ? client.Get(At(r.path, r.token))
                             : r.method == "PUT"
                                 ? client.Put(At(r.path, r.token), "1", "application/json")
                                 : client.Delete(At(r.path, r.token));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, r.status);
    if (r.status == 403) {
      if (deniedBody.empty()) deniedBody = answer->body;
      EXPECT_EQ(answer->body, deniedBody);
      EXPECT_FALSE(answer->has_header("ETag"));
    }
  }
  EXPECT_EQ(Body(client.Get(At("/USERS/alice", alice))), json({{"coin", 6}}));
}

TEST_P(DbRules, ConstantsAreReadByPlayersAndWrittenOnlyWithTheAdminCredential) {
  auto client = Client();
  const std::string alice = Token("alice");
  EXPECT_EQ(client.Put(At("/CONSTANTS/price", alice), "10", "application/json")->status, 403);
  EXPECT_EQ(client.Put(At("/CONSTANTS/price"), "10", "application/json")->status, 401);
  EXPECT_EQ(
      client.Put(At("/CONSTANTS/price", "admin-credential-of-the-test"), "10", "application/json")
          ->status,
      401);  // one character short of the credential
  EXPECT_EQ(client.Put(At("/CONSTANTS/price", kAdmin), "10", "application/json")->status, 200);
  EXPECT_EQ(Body(client.Get(At("/CONSTANTS/price", alice))), json(10));
  EXPECT_EQ(client.Get(At("/CONSTANTS/price"))->status, 401);
  // The admin credential opens nothing the rules do not give it.
  EXPECT_EQ(client.Get(At("/USERS/alice", kAdmin))->status, 403);
}

TEST_P(DbRules, RecordsAreValidatedAsTheyWouldBeAfterTheWrite) {
  auto client = Client();
  const std::string alice = Token("alice");
  ASSERT_EQ(
      client.Put(At("/USERS/alice", alice), R"({"coin":1,"rD":"r"})", "application/json")->status,
      200);
  struct Case {
    std::string method, path, body;
    int status;
  };
  const std::vector<Case> cases = {
      {"PUT", "/USERS/alice/coin", "-1", 403},
      {"PUT", "/USERS/alice/coin", "2147483648", 403},
      {"PUT", "/USERS/alice/coin", "\"x\"", 403},
      {"PUT", "/USERS/alice/coin", "1.5", 403},
      {"PUT", "/USERS/alice/coin", R"({"deep":1})", 403},
      {"PUT", "/USERS/alice/extra", "1", 403},
      {"PUT", "/USERS/alice", R"({"coin":1,"extra":1})", 403},
      {"PATCH", "/USERS/alice", R"({"extra":1})", 403},
      {"PUT", "/USERS/alice/rD", "\"12345678901234567\"", 403},
      {"PUT", "/USERS/alice/rD", "5", 403},
      {"PUT", "/USERS/alice", "5", 403},
      {"PATCH", "/USERS", R"({"alice":{"coin":-3}})", 403},
      // The boundaries themselves are good.
      {"PUT", "/USERS/alice/coin", "2147483647", 200},
      {"PUT", "/USERS/alice/coin", "0", 200},
      {"PUT", "/USERS/alice/rD", "\"1234567890123456\"", 200},
      {"PUT", "/USERS/alice/rD", "\"ééééééééééééééé\"", 200},  // 16 characters, 32 bytes
      {"PATCH", "/USERS", R"({"alice":{"coin":3,"rD":"ok"}})", 200},
  };
  json expected = {{"coin", 1}, {"rD", "r"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path + " " + c.body);
    auto answer = c.method == "PUT" ? client.Put(At(c.path, alice), c.body, "application/json")
                                    : client.Patch(At(c.path, alice), c.body, "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status) << answer->body;
    if (c.status == 200) {
      if (c.method == "PATCH") {
        expected = json::parse(c.body)["alice"];
      } else {
        expected[c.path.substr(c.path.rfind('/') + 1)] = json::parse(c.body);
      }
    }
    EXPECT_EQ(Body(client.Get(At("/USERS/alice", alice))), expected);
  }
}

TEST_P(DbRules, ARulesFileReplacesTheBuiltInOnesAndABadOneStopsTheServer) {
  server_.reset();
  const auto rules = folder_.Path() / "open.rules";
  std::ofstream(rules) << "# everything open to signed-in players\n"
                          "read: auth != null;\n"
                          "write: auth != null && auth.uid == \"writer\";\n";
  Start({"--rules", rules.string()});
  auto client = Client();
  EXPECT_EQ(client.Put(At("/anything/at/all", Token("writer")), "1", "application/json")->status,
            200);
  EXPECT_EQ(client.Put(At("/anything/at/all", Token("reader")), "2", "application/json")->status,
            403);
  EXPECT_EQ(Body(client.Get(At("/anything", Token("reader")))), json({{"at", {{"all", 1}}}}));
  server_.reset();

  const auto bad = folder_.Path() / "bad.rules";
  std::ofstream(bad) << "USERS {\n  $uid {\n    read: auth.uid = $uid;\n  }\n}\n";
  std::string error;
  auto refused = lapdash::testing::ServerProcess::Start(Data(), {"--rules", bad.string()}, error);
  EXPECT_FALSE(refused);
  EXPECT_NE(error.find("bad.rules:3:20: expected"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Stores, DbRules, lapdash::testing::kEveryStore,
                         lapdash::testing::StoreKindName);

}  // namespace
}  // namespace lapdash::server::db
