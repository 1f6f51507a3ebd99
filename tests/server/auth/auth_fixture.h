// A real lapdash-server on a fresh data folder and the store the test's parameter names (SQLite
// or PostgreSQL), and the helpers the sign-in tests share.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server/auth/key_ring.h"
#include "server/auth/session_token.h"
#include "server/support/server_process.h"
#include "server/support/sign_in_client.h"
#include "server/support/test_store.h"
#include "support/temp_folder.h"

namespace lapdash::server::auth {

class AuthServerTest : public ::testing::TestWithParam<lapdash::testing::StoreKind> {
 protected:
  void SetUp() override { StartServer({}); }

  void StartServer(std::vector<std::string> extra) {
    std::string error;
    if (!storeMade_) {
      ASSERT_TRUE(store_.Make(GetParam(), error)) << error;
      storeMade_ = true;
    }
    const auto storeArgs = store_.Args();
    extra.insert(extra.end(), storeArgs.begin(), storeArgs.end());
    server_ = lapdash::testing::ServerProcess::Start(Data(), extra, error);
    ASSERT_TRUE(server_) << error;
  }
  std::filesystem::path Data() const { return folder_.Path() / "data"; }
  const std::string& Host() const { return server_->Host(); }
  int Port() const { return server_->Port(); }
  std::string Issuer() const { return server_->Url() + "/oidc"; }
  // The provider's signing keys as the server keeps them.
  std::unique_ptr<KeyRing> ProviderKeyRing(std::string& error) const {
    return store_.Keys("provider", Data(), error);
  }

  // The session token's user, checked with the server's own session keys.
  std::string SessionUser(const std::string& token) const {
    std::string error;
    auto keys = store_.Keys("session", Data(), error);
    EXPECT_TRUE(keys) << error;
    std::string uid;
    std::string why;
    if (!keys || !CheckSessionToken(*keys, token, "lapdash-game", UnixNow(), uid, why)) return {};
    return uid;
  }

  static nlohmann::json Json(const std::string& body) {
    return nlohmann::json::parse(body, nullptr, false);
  }

  lapdash::testing::TempFolder folder_{"auth"};
  lapdash::testing::TestStore store_;
  bool storeMade_ = false;
  std::unique_ptr<lapdash::testing::ServerProcess> server_;
};

}  // namespace lapdash::server::auth
