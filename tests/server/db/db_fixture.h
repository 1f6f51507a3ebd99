// A running lapdash-server on a fresh data folder with an admin credential, on the store the
// test's parameter names (SQLite or PostgreSQL), the session keys it made opened for minting
// players' tokens, and small helpers to call the database.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server/auth/session_token.h"
#include "server/support/server_process.h"
#include "server/support/test_store.h"
#include "support/temp_folder.h"

namespace lapdash::server::db {

inline constexpr const char* kAdmin = "admin-credential-of-the-tests";

class DbServerTest : public ::testing::TestWithParam<lapdash::testing::StoreKind> {
 protected:
  DbServerTest() : folder_("db") {}

  void SetUp() override { Start(); }

  // Starts (or starts again) the server on the same data folder and store.
  void Start(std::vector<std::string> extra = {}) {
    if (!storeMade_) {
      std::string why;
      ASSERT_TRUE(store_.Make(GetParam(), why)) << why;
      storeMade_ = true;
    }
    const auto storeArgs = store_.Args();
    extra.insert(extra.end(), storeArgs.begin(), storeArgs.end());
    std::ofstream(folder_.Path() / "admin.key") << kAdmin << "\n";
    extra.insert(extra.end(), {"--admin-key-file", (folder_.Path() / "admin.key").string()});
    std::string error;
    server_ = lapdash::testing::ServerProcess::Start(Data(), extra, error);
    ASSERT_TRUE(server_) << error;
    keys_ = store_.Keys("session", Data(), error);
    ASSERT_TRUE(keys_) << error;
  }

  std::filesystem::path Data() const { return folder_.Path() / "data"; }

  std::string Token(const std::string& uid, std::int64_t lifetime = 3600) const {
    return auth::MintSessionToken(*keys_, {uid, "Player " + uid, uid + "@example.com"},
                                  "lapdash-game", auth::UnixNow(), lifetime);
  }

  httplib::Client Client() const {
    httplib::Client client(server_->Host(), server_->Port());
    client.set_read_timeout(10, 0);
    return client;
  }

  // "PATH.json?auth=TOKEN" (no auth when token is empty).
  static std::string At(const std::string& path, const std::string& token = "") {
    return path + ".json" + (token.empty() ? "" : "?auth=" + token);
  }

  lapdash::testing::TempFolder folder_;
  lapdash::testing::TestStore store_;
  bool storeMade_ = false;
  std::unique_ptr<lapdash::testing::ServerProcess> server_;
  std::unique_ptr<auth::KeyRing> keys_;
};

inline nlohmann::json Body(const httplib::Result& answer) {
  return answer ? nlohmann::json::parse(answer->body, nullptr, false) : nlohmann::json();
}

}  // namespace lapdash::server::db
