// A real lapdash-server on a fresh data folder, the account sign-in library pointed at its
// provider with the stored sign-in in the test's folder, and the checks the sign-in tests
// share.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/account/account_sign_in.h"
#include "server/support/server_process.h"
#include "server/support/sign_in_client.h"
#include "support/temp_folder.h"

namespace lapdash {

class AccountSignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    server_ = lapdash::testing::ServerProcess::Start(folder_.Path() / "data", {}, error);
    ASSERT_TRUE(server_) << error;
  }

  AccountSignInOptions Options(double pageTimeoutSeconds = 20) const {
    AccountSignInOptions options;
    options.providerUrl = server_->Url() + "/oidc";
    options.clientId = "lapdash-game";
    options.storedSignInFile = StoredFile();
    options.pageTimeoutSeconds = pageTimeoutSeconds;
    options.requestTimeoutSeconds = 5;
    return options;
  }
  std::string StoredFile() const { return folder_.Dir() + "/state/lapdash/sign-in.json"; }

  // Waits for the task's end; its status.
  static TaskStatus Finish(const Task<SignedInAccount>& task, double seconds = 30) {
    EXPECT_TRUE(task.WaitFor(seconds)) << "the sign-in did not end";
    return task.Status();
  }

  // Whether the backend's authentication service takes the account's ID token.
  ::testing::AssertionResult BackendAccepts(const SignedInAccount& account) const {
    const auto session = lapdash::testing::SignInWithIdp(server_->Host(), server_->Port(),
                                                         account.idToken, account.nonce);
    if (!session.ok) return ::testing::AssertionFailure() << session.error;
    if (session.email != account.email) {
      return ::testing::AssertionFailure() << "the session is for " << session.email;
    }
    return ::testing::AssertionSuccess();
  }

  lapdash::testing::TempFolder folder_{"account"};
  std::unique_ptr<lapdash::testing::ServerProcess> server_;
};

}  // namespace lapdash
