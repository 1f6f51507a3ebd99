// The database's REST verbs against the real server: values written, merged, appended and
// deleted as read back, ETags and the refused conditional write, the print options, and the
// data kept over a restart.
#include <set>

#include "server/db/db_fixture.h"

namespace lapdash::server::db {
namespace {

using nlohmann::json;

class DbRest : public DbServerTest {
 protected:
  std::string admin_ = std::string("?auth=") + kAdmin;
  std::string Admin(const std::string& path) const { return path + ".json" + admin_; }
};

TEST_P(DbRest, VerbsWriteWhatIsReadBack) {
  auto client = Client();
  // Missing: null, with the ETag of null.
  auto missing = client.Get(Admin("/CONSTANTS/nothing"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 200);
  EXPECT_EQ(missing->body, "null");
  const std::string nullTag = missing->get_header_value("ETag");
  EXPECT_FALSE(nullTag.empty());

  auto put = client.Put(Admin("/CONSTANTS"),
                        R"({"max":2147483647,"big":9007199254740993,"neg":-5,"half":0.5,)"
                        R"("name":"ünï","on":true,"list":[1,2,3],"gone":null,"empty":{}})",
                        "application/json");
  ASSERT_TRUE(put);
  EXPECT_EQ(put->status, 200);
  const json stored = {
      {"max", 2147483647}, {"big", 9007199254740993LL}, {"neg", -5}, {"half", 0.5}, {"name", "ünï"},
      {"on", true},        {"list", {1, 2, 3}}};
  EXPECT_EQ(Body(put), stored);  // the answer is the value as stored: nulls and {} are gone
  auto read = client.Get(Admin("/CONSTANTS"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->body, stored.dump());  // integers stay integers, to the last digit
  EXPECT_EQ(read->get_header_value("ETag"), put->get_header_value("ETag"));

  auto leaf = client.Get(Admin("/CONSTANTS/list/1"));
  EXPECT_EQ(Body(leaf), json(2));

  // PATCH merges: a null child deletes, others replace, the rest stays.
  auto patch = client.Patch(Admin("/CONSTANTS"), R"({"neg":null,"half":{"x":1},"add":"a"})",
                            "application/json");
  ASSERT_TRUE(patch);
  EXPECT_EQ(patch->status, 200);
  EXPECT_EQ(Body(patch), json::parse(R"({"neg":null,"half":{"x":1},"add":"a"})"));
  json merged = stored;
  merged.erase("neg");
  merged["half"] = {{"x", 1}};
  merged["add"] = "a";
  EXPECT_EQ(Body(client.Get(Admin("/CONSTANTS"))), merged);
  EXPECT_EQ(patch->get_header_value("ETag"),
            client.Get(Admin("/CONSTANTS"))->get_header_value("ETag"));

  // Writing under a leaf turns it into an object; writing a leaf replaces an object.
  ASSERT_EQ(client.Put(Admin("/CONSTANTS/add/deeper"), "7", "application/json")->status, 200);
  EXPECT_EQ(Body(client.Get(Admin("/CONSTANTS/add"))), json({{"deeper", 7}}));
  ASSERT_EQ(client.Put(Admin("/CONSTANTS/half"), "\"flat\"", "application/json")->status, 200);
  EXPECT_EQ(Body(client.Get(Admin("/CONSTANTS/half"))), json("flat"));

  // A sibling whose name starts the same is not part of the node.
  ASSERT_EQ(client.Put(Admin("/CONSTANTS/ab"), "1", "application/json")->status, 200);
  ASSERT_EQ(client.Put(Admin("/CONSTANTS/a"), R"({"b":2})", "application/json")->status, 200);
  EXPECT_EQ(Body(client.Get(Admin("/CONSTANTS/a"))), json({{"b", 2}}));

  // DELETE answers null; an object left without children vanishes with it.
  auto removed = client.Delete(Admin("/CONSTANTS/a/b"));
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->status, 200);
  EXPECT_EQ(removed->body, "null");
  EXPECT_EQ(removed->get_header_value("ETag"), nullTag);
  EXPECT_EQ(client.Get(Admin("/CONSTANTS/a"))->body, "null");
  EXPECT_FALSE(Body(client.Get(Admin("/CONSTANTS"))).contains("a"));
  // Writing null deletes too.
  ASSERT_EQ(client.Put(Admin("/CONSTANTS/ab"), "null", "application/json")->status, 200);
  EXPECT_EQ(client.Get(Admin("/CONSTANTS/ab"))->body, "null");
}

TEST_P(DbRest, PostAppendsUnderNewTimeOrderedKeys) {
  auto client = Client();
  std::vector<std::string> keys;
  for (int i = 0; i < 20; ++i) {
    auto answer = client.Post(Admin("/CONSTANTS/log"), json({{"n", i}}).dump(), "application/json");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200);
    const json name = Body(answer);
    ASSERT_TRUE(name.contains("name") && name["name"].is_string()) << answer->body;
    keys.push_back(name["name"]);
  }
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  for (const auto& key : keys) {
    EXPECT_EQ(key.size(), 20u);
    EXPECT_EQ(
        key.find_first_not_of("-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz"),
        std::string::npos);
  }
  const json log = Body(client.Get(Admin("/CONSTANTS/log")));
  ASSERT_EQ(log.size(), keys.size());
  int n = 0;
  for (auto it = log.begin(); it != log.end(); ++it, ++n) {
    EXPECT_EQ(it.key(), keys[static_cast<std::size_t>(n)]);
    EXPECT_EQ(*it, json({{"n", n}}));
  }
}

TEST_P(DbRest, IfMatchWritesOnlyOverTheValueItWasReadFrom) {
  auto client = Client();
  ASSERT_EQ(client.Put(Admin("/CONSTANTS/v"), "1", "application/json")->status, 200);
  auto read = client.Get(Admin("/CONSTANTS/v"));
  const std::string tag = read->get_header_value("ETag");

  // Someone else writes in between: the conditional write is refused with what is there now.
  ASSERT_EQ(client.Put(Admin("/CONSTANTS/v"), "2", "application/json")->status, 200);
  httplib::Headers stale = {{"If-Match", tag}};
  auto refused = client.Put(Admin("/CONSTANTS/v"), stale, "3", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 412);
  EXPECT_EQ(refused->body, "2");
  const std::string nowTag = refused->get_header_value("ETag");
  EXPECT_EQ(nowTag, client.Get(Admin("/CONSTANTS/v"))->get_header_value("ETag"));
  EXPECT_EQ(Body(client.Get(Admin("/CONSTANTS/v"))), json(2));
  auto refusedPatch = client.Patch(Admin("/CONSTANTS"), stale, R"({"v":9})", "application/json");
  EXPECT_EQ(refusedPatch->status, 412);
  EXPECT_EQ(Body(client.Get(Admin("/CONSTANTS/v"))), json(2));

  // With the fresh ETag the write goes through; a missing node has null's ETag.
  httplib::Headers fresh = {{"If-Match", nowTag}};
  auto written = client.Put(Admin("/CONSTANTS/v"), fresh, "3", "application/json");
  EXPECT_EQ(written->status, 200);
  EXPECT_EQ(Body(client.Get(Admin("/CONSTANTS/v"))), json(3));
  const std::string nullTag = client.Get(Admin("/CONSTANTS/none"))->get_header_value("ETag");
  httplib::Headers absent = {{"If-Match", nullTag}};
  EXPECT_EQ(client.Put(Admin("/CONSTANTS/none"), absent, "1", "application/json")->status, 200);
  EXPECT_EQ(client.Put(Admin("/CONSTANTS/none"), absent, "2", "application/json")->status, 412);
}

TEST_P(DbRest, PrintOptionsAndTheTokenAsAHeader) {
  auto client = Client();
  auto silent = client.Put("/CONSTANTS/p.json?print=silent&auth=" + std::string(kAdmin),
                           R"({"a":1})", "application/json");
  ASSERT_TRUE(silent);
  EXPECT_EQ(silent->status, 204);
  EXPECT_TRUE(silent->body.empty());
  auto pretty = client.Get("/CONSTANTS/p.json?print=pretty&auth=" + std::string(kAdmin));
  EXPECT_EQ(pretty->body, json({{"a", 1}}).dump(2));
  // The token may come as a bearer header instead.
  httplib::Headers bearer = {{"Authorization", std::string("Bearer ") + kAdmin}};
  EXPECT_EQ(Body(client.Get("/CONSTANTS/p.json", bearer)), json({{"a", 1}}));
  httplib::Headers lower = {{"Authorization", std::string("bearer ") + kAdmin}};
  EXPECT_EQ(Body(client.Get("/CONSTANTS/p.json", lower)), json({{"a", 1}}));
  httplib::Headers basic = {{"Authorization", "Basic YWRtaW46YWRtaW4="}};
  EXPECT_EQ(client.Get("/CONSTANTS/p.json", basic)->status, 400);
  httplib::Headers twice = {{"Authorization", std::string("Bearer ") + kAdmin}};
  EXPECT_EQ(client.Get("/CONSTANTS/p.json?auth=" + std::string(kAdmin), twice)->status, 400);
}

TEST_P(DbRest, DataOutlivesARestart) {
  {
    auto client = Client();
    ASSERT_EQ(
        client.Put(Admin("/CONSTANTS"), R"({"kept":[1,{"x":"y"}]})", "application/json")->status,
        200);
  }
  EXPECT_EQ(server_->Stop(), 0);
  Start();
  auto client = Client();
  EXPECT_EQ(Body(client.Get(Admin("/CONSTANTS"))), json::parse(R"({"kept":[1,{"x":"y"}]})"));
  // The tree lives in the store the test runs on, not beside it.
  EXPECT_EQ(std::filesystem::exists(Data() / "db" / "tree.sqlite"), !store_.IsPostgres());
}

TEST_P(DbRest, ALeafGivesWayToChildrenWrittenBelowIt) {
  auto client = Client();
  // Keys with quotes, backslashes and commas, written percent-encoded in the path.
  const struct {
    std::string key;
    std::string encoded;
  } keys[] = {{"plain", "plain"}, {"q\"u,o{te}", "q%22u%2Co%7Bte%7D"}, {"b\\s", "b%5Cs"}};
  for (const auto& k : keys) {
    const std::string at = "/CONSTANTS/" + k.encoded;
    ASSERT_EQ(client.Put(Admin(at), "1", "application/json")->status, 200) << k.key;
    ASSERT_EQ(client.Put(Admin(at + "/deep/x"), "2", "application/json")->status, 200) << k.key;
    EXPECT_EQ(Body(client.Get(Admin(at))), json::parse(R"({"deep":{"x":2}})")) << k.key;
    // And an object gives way to a leaf written over it.
    ASSERT_EQ(client.Put(Admin(at), "3", "application/json")->status, 200) << k.key;
    EXPECT_EQ(Body(client.Get(Admin(at + "/deep"))), json()) << k.key;
  }
  EXPECT_EQ(Body(client.Get(Admin("/CONSTANTS"))),
            json({{"plain", 3}, {"q\"u,o{te}", 3}, {"b\\s", 3}}));
}

TEST_P(DbRest, OtherPathsAreLeftToTheOtherServices) {
  auto client = Client();
  auto answer = client.Get("/CONSTANTS/x.jsonp");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 404);
  EXPECT_EQ(client.Get("/CONSTANTS")->status, 404);
}

INSTANTIATE_TEST_SUITE_P(Stores, DbRest, lapdash::testing::kEveryStore,
                         lapdash::testing::StoreKindName);

}  // namespace
}  // namespace lapdash::server::db
