// The store's address on the command line: where it may come from, how its password is kept
// out of sight, and the SQL parameters the PostgreSQL engine writes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "server/core/postgres.h"
#include "server/core/store_uri.h"
#include "server/host/options.h"
#include "server/support/server_process.h"
#include "support/temp_folder.h"

namespace lapdash::server {
namespace {

TEST(StoreUri, MaskingHidesEveryFormOfPassword) {
  const struct {
    const char* uri;
    const char* masked;
  } cases[] = {
      {"postgresql://u:pw@h:5432/db", "postgresql://u:***@h:5432/db"},
      {"postgres://u@h/db?password=pw&sslmode=require",
       "postgres://u@h/db?password=***&sslmode=require"},
      {"postgresql://u:p%40ss@h/db?application_name=x&password=two",
       "postgresql://u:***@h/db?application_name=x&password=***"},
      {"postgresql://u:a@b@h", "postgresql://u:***@h"},  // an '@' in the password
      {"postgresql://h/db", "postgresql://h/db"},
      {"postgresql://u@[::1]:5432/db", "postgresql://u@[::1]:5432/db"},
      {"mysql://u:pw@h/db", "(not a postgresql:// URI)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MaskStoreUri(c.uri), c.masked) << c.uri;
  EXPECT_EQ(MaskStoreUri(WithStorePassword("postgresql://u@h/db", "s3cr&t word")),
            "postgresql://u@h/db?password=***");
  EXPECT_EQ(WithStorePassword("postgresql://u@h/db?sslmode=require", "a&b c"),
            "postgresql://u@h/db?sslmode=require&password=a%26b%20c");
}

TEST(StoreUri, BadAddressesAreOneLineWithoutThePassword) {
  const struct {
    std::string uri;
    const char* says;
  } cases[] = {
      {"sqlite:///tmp/x", "expected a postgresql:// connection URI"},
      {"postgresql://u:hunter2@h/d b", "control characters or spaces"},
      {"postgresql://u:hunter2@h/db\n", "control characters or spaces"},
      {"postgresql://u:hunter2@h/db%2", "an incomplete percent escape"},
      {"postgresql://u:hunter2@h/" + std::string(5000, 'd'), "longer than 4096"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(CheckStoreUri(c.uri, error)) << c.uri;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  std::string error;
  EXPECT_TRUE(CheckStoreUri("postgresql://lapdash@127.0.0.1:5432/game?sslmode=require", error))
      << error;
}

TEST(StoreUri, PostgresParametersAreNumbered) {
  const struct {
    const char* sqlite;
    const char* postgres;
  } cases[] = {
      {"SELECT a FROM t WHERE b = ? AND c = ?", "SELECT a FROM t WHERE b = $1 AND c = $2"},
      {"DELETE FROM nodes WHERE path >= ?1 AND path < ?2",
       "DELETE FROM nodes WHERE path >= $1 AND path < $2"},
      {"SELECT '?' , \"a?\" FROM t WHERE x = ?", "SELECT '?' , \"a?\" FROM t WHERE x = $1"},
      {"SELECT 1", "SELECT 1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PostgresParameters(c.sqlite), c.postgres) << c.sqlite;
}

class StoreOptions : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("LAPDASH_STORE");
    unsetenv("LAPDASH_STORE_PASSWORD");
  }
  std::string Write(const std::string& name, const std::string& text) {
    const auto file = folder_.Path() / name;
    std::ofstream(file) << text;
    return file.string();
  }
  bool Parse(std::vector<std::string> extra, ServerArgs& args, std::string& error) {
    extra.insert(extra.begin(), {"--data", (folder_.Path() / "data").string()});
    return ParseServerArgs(extra, args, error);
  }
  lapdash::testing::TempFolder folder_{"store_options"};
};

TEST_F(StoreOptions, TheStoreComesFromTheFlagAFileOrTheEnvironmentWithThePasswordApart) {
  const std::string uri = "postgresql://game@db.internal:5432/lapdash";
  const std::string uriFile = Write("store.uri", uri + "\n");
  const std::string passwordFile = Write("store.password", "pa ss\n");
  ServerArgs args;
  std::string error;
  ASSERT_TRUE(Parse({}, args, error)) << error;
  EXPECT_EQ(args.config.store, "");  // SQLite in the data folder
  const struct {
    std::vector<std::string> flags;
    const char* envUri;
    const char* envPassword;
    std::string store;
  } cases[] = {
      {{"--store", uri}, nullptr, nullptr, uri},
      {{"--store-file", uriFile}, nullptr, nullptr, uri},
      {{}, uri.c_str(), nullptr, uri},
      {{"--store", uri, "--store-password-file", passwordFile},
       nullptr,
       nullptr,
       uri + "?password=pa%20ss"},
      {{"--store", uri}, nullptr, "from-env", uri + "?password=from-env"},
  };
  for (const auto& c : cases) {
    if (c.envUri) setenv("LAPDASH_STORE", c.envUri, 1);
    if (c.envPassword) setenv("LAPDASH_STORE_PASSWORD", c.envPassword, 1);
    ServerArgs parsed;
    ASSERT_TRUE(Parse(c.flags, parsed, error)) << error;
    EXPECT_EQ(parsed.config.store, c.store);
    unsetenv("LAPDASH_STORE");
    unsetenv("LAPDASH_STORE_PASSWORD");
  }
}

TEST_F(StoreOptions, ABadStoreIsOneLineThatKeepsThePasswordOut) {
  const struct {
    std::vector<std::string> flags;
    const char* says;
  } cases[] = {
      {{"--store", "postgresql://u:hunter2@h/d b"}, "control characters or spaces"},
      {{"--store", "http://u:hunter2@h/db"}, "expected a postgresql:// connection URI"},
      {{"--store", "postgresql://h/db", "--store-file", Write("uri", "postgresql://h/db")},
       "do not go together"},
      {{"--store", "postgresql://h/db", "--store-password-file", Write("empty", "\n")}, "is empty"},
      {{"--store-password-file", Write("password", "hunter2")}, "needs a PostgreSQL store"},
      {{"--key-passphrase-file", Write("passphrase", "hunter2 is long enough")},
       "a key passphrase needs a PostgreSQL store"},
      {{"--store", "postgresql://h/db", "--key-passphrase-file", Write("short", "hunter2")},
       "at least 16 characters"},
  };
  for (const auto& c : cases) {
    ServerArgs args;
    std::string error;
    EXPECT_FALSE(Parse(c.flags, args, error)) << c.says;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
  }
}

TEST_F(StoreOptions, AStoreThatCannotBeReachedStopsTheStartInOneLineWithoutThePassword) {
  // Port 1 on the loopback: nothing listens there.
  const std::string password = Write("password", "hunter2-secret\n");
  std::string error;
  auto server = lapdash::testing::ServerProcess::Start(
      folder_.Path() / "data",
      {"--store", "postgresql://game@127.0.0.1:1/lapdash?connect_timeout=5",
       "--store-password-file", password},
      error);
  ASSERT_FALSE(server);
  EXPECT_NE(error.find("lapdash-server store postgresql://game@127.0.0.1:1/lapdash?"
                       "connect_timeout=5&password=***"),
            std::string::npos)
      << error;
  EXPECT_NE(error.find("cannot connect"), std::string::npos) << error;
  EXPECT_EQ(error.find("hunter2-secret"), std::string::npos) << error;
}

}  // namespace
}  // namespace lapdash::server
