// The account sign-in library against the real backend's provider, with a test "browser" that
// does the page's HTTP itself: the whole flow and the stored sign-in of later starts, the
// player's refusal and close as cancels, a tampered state or nonce, the time-out, no browser
// (the address exposed), a stale stored sign-in, sign-out, and no secret in the log.
#include <httplib.h>
#include <sys/stat.h>

#include <functional>
#include <mutex>
#include <thread>

#include "platform/account/oauth_text.h"
#include "platform/account/stored_sign_in.h"
#include "support/http_browser.h"
#include "support/log_lines.h"
#include "tests/platform/account/sign_in_fixture.h"

namespace lapdash {
namespace {

using testing::HttpBrowser;
using testing::Player;

TEST_F(AccountSignInTest, SignsInThroughThePageThenLaterStartsSignInWithoutIt) {
  testing::LogLines log;
  HttpBrowser browser(Player::Allow);
  SignedInAccount first;
  {
    // The object lives only in this block, so the second one below shares nothing with it but the
    // stored file and the browser, much like a new start of the game.
    AccountSignIn signIn(Options(), browser);
    signIn.Configure({true, true, "lapdash-game"});
    const auto task = signIn.SignInAsync();
    ASSERT_EQ(Finish(task), TaskStatus::Succeeded) << task.Error();
    first = task.Result();
    EXPECT_EQ(first.email, "ada@example.com");
    EXPECT_EQ(first.displayName, "Ada Runner");
    EXPECT_TRUE(BackendAccepts(first));
    EXPECT_NE(browser.GamePage().find("You can close this window"), std::string::npos);
    // What the page was opened with: the code flow with PKCE, for the web client.
    const std::string opened = browser.LastOpened();
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(opened.rfind(server_->Url() + "/oidc/authorize?response_type=code&", 0), 0u);
    EXPECT_NE(opened.find("&scope=openid%20email&"), std::string::npos);
    EXPECT_NE(opened.find("&code_challenge_method=S256"), std::string::npos);
    // The check stops at the escaped colon before the port, because the port is not known in
    // advance.
    EXPECT_NE(opened.find("redirect_uri=http%3A%2F%2F127.0.0.1%3A"), std::string::npos);
    EXPECT_EQ(signIn.AddressToOpen(), "");
  }
  struct stat info {};
  ASSERT_EQ(::stat(StoredFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  StoredSignIn stored;
  bool found = false;
  std::string error;
  ASSERT_TRUE(ReadStoredSignIn(StoredFile(), stored, found, error)) << error;
  // Kept aside because the next sign-in rewrites the file and the stored object is read again.
  const std::string firstRefresh = stored.refreshToken;

  // The next start: the stored sign-in, no page.
  AccountSignIn again(Options(), browser);
  const auto task = again.SignInAsync();
  ASSERT_EQ(Finish(task), TaskStatus::Succeeded) << task.Error();
  // The count still stands at the one page of the first sign-in, so the second came from the
  // stored token.
  EXPECT_EQ(browser.Opened(), 1);
  EXPECT_EQ(task.Result().email, "ada@example.com");
  EXPECT_NE(task.Result().idToken, first.idToken);
  EXPECT_TRUE(BackendAccepts(task.Result()));
  ASSERT_TRUE(ReadStoredSignIn(StoredFile(), stored, found, error)) << error;
  EXPECT_NE(stored.refreshToken, firstRefresh) << "the used refresh token is replaced";

  // Nothing secret reached a log line: no token, code or refresh token.
  const std::string code = lapdash::testing::QueryParameter(browser.Redirect(), "code");
  // An empty code would be found in any line at position 0 and make the search below fail for the
  // wrong reason.
  ASSERT_FALSE(code.empty());
  // Shows that the log was really captured; with no lines the search for secrets would pass
  // without having checked anything.
  EXPECT_GT(log.Count("sign-in: signed in with the stored sign-in"), 0);
  const std::vector<std::string> secrets = {first.idToken, task.Result().idToken, firstRefresh,
                                            stored.refreshToken, code};
  // The first 16 characters of each secret are searched for, so a shortened token is noticed too.
  // The text eyJ is how the base64url form of a JSON object starting with a brace and a quote
  // begins, which catches JWTs that are not in the list.
  for (const auto& line : log.Lines()) {
    for (const auto& secret : secrets)
      EXPECT_EQ(line.find(secret.substr(0, 16)), std::string::npos) << line;
    EXPECT_EQ(line.find("eyJ"), std::string::npos) << line;
  }
}

TEST_F(AccountSignInTest, TheBackendRestartedOnAnotherPortStillTakesTheStoredSignIn) {
  HttpBrowser browser(Player::Allow);
  {
    AccountSignIn signIn(Options(), browser);
    ASSERT_EQ(Finish(signIn.SignInAsync()), TaskStatus::Succeeded);
  }
  // The embedded backend listens on a new port each run, with the same data folder.
  const int oldPort = server_->Port();
  ASSERT_EQ(server_->Stop(), 0);
  std::string error;
  server_ = lapdash::testing::ServerProcess::Start(folder_.Path() / "data", {}, error);
  ASSERT_TRUE(server_) << error;
  // With the same port the provider's address would not have changed, and the test would prove
  // nothing.
  ASSERT_NE(server_->Port(), oldPort);
  AccountSignIn again(Options(), browser);
  const auto task = again.SignInAsync();
  ASSERT_EQ(Finish(task), TaskStatus::Succeeded) << task.Error();
  EXPECT_EQ(browser.Opened(), 1);
  EXPECT_TRUE(BackendAccepts(task.Result()));
  StoredSignIn stored;
  bool found = false;
  ASSERT_TRUE(ReadStoredSignIn(StoredFile(), stored, found, error)) << error;
  // The file was written under the old port's address. Signing in with it must store the new
  // address along with the new token.
  EXPECT_EQ(stored.issuer, server_->Url() + "/oidc");
}

TEST_F(AccountSignInTest, WhatThePlayerDoesOnThePageEndsTheTaskAsItShould) {
  struct Case {
    const char* what;
    Player player;
    double pageTimeout;
    TaskStatus status;
    std::string error;
  };
  // Refusing and closing the page are the player's own choice and end as Canceled, with the same
  // text. A wrong state or nonce and a page left unanswered are failures and end as Faulted. The
  // limit of half a second keeps the last row short and reappears in its message.
  const std::vector<Case> cases = {
      {"refused", Player::Refuse, 20, TaskStatus::Canceled, "the player refused the sign-in"},
      {"page closed", Player::Close, 20, TaskStatus::Canceled, "the player refused the sign-in"},
      {"forged state", Player::TamperState, 20, TaskStatus::Faulted,
       "the browser's answer does not carry this sign-in's state"},
      {"another sign-in's nonce", Player::TamperNonce, 20, TaskStatus::Faulted,
       "the ID token's nonce is not this sign-in's"},
      {"page left open", Player::Nothing, 0.5, TaskStatus::Faulted,
       "the provider's page was not answered within 0.5 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HttpBrowser browser(c.player);
    AccountSignIn signIn(Options(c.pageTimeout), browser);
    const auto task = signIn.SignInAsync();
    EXPECT_EQ(Finish(task), c.status);
    EXPECT_EQ(task.Error(), c.error);
    // None of the rows succeeds, so a file here would have been written by a sign-in that failed,
    // even the one whose nonce is found wrong only after the token has arrived.
    EXPECT_FALSE(std::filesystem::exists(StoredFile())) << "nothing is stored";
  }
}

TEST_F(AccountSignInTest, WithoutABrowserTheAddressWaitsToBeOpenedByHand) {
  HttpBrowser browser(Player::Allow, /*opens=*/false);
  AccountSignIn signIn(Options(), browser);
  const auto task = signIn.SignInAsync();
  std::string address;
  // The sign-in runs on another thread, so the address is not there at once. The loop looks every
  // 10 ms, for about 5 seconds at most.
  for (int i = 0; i < 500 && address.empty(); ++i) {
    address = signIn.AddressToOpen();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(address.empty());
  EXPECT_EQ(address, browser.LastOpened());
  EXPECT_FALSE(task.IsCompleted());
  // A second call while it waits answers the same sign-in.
  const auto same = signIn.SignInAsync();
  browser.OpenByHand(address);
  ASSERT_EQ(Finish(task), TaskStatus::Succeeded) << task.Error();
  EXPECT_EQ(same.Status(), TaskStatus::Succeeded);
  // Both handles give the same ID token, so the second call joined the waiting sign-in and did not
  // begin its own.
  EXPECT_EQ(same.Result().idToken, task.Result().idToken);
  EXPECT_EQ(browser.Opened(), 1);
  // The address is offered only while a page is wanted; after success it is empty again.
  EXPECT_EQ(signIn.AddressToOpen(), "");
  EXPECT_TRUE(BackendAccepts(task.Result()));
}

TEST_F(AccountSignInTest, AStaleOrUnusableStoredSignInFallsBackToThePage) {
  // A good sign-in first, to have a token that later goes stale by being used.
  std::string spent;
  {
    HttpBrowser browser(Player::Allow);
    AccountSignIn signIn(Options(), browser);
    ASSERT_EQ(Finish(signIn.SignInAsync()), TaskStatus::Succeeded);
    StoredSignIn stored;
    bool found = false;
    std::string error;
    ASSERT_TRUE(ReadStoredSignIn(StoredFile(), stored, found, error));
    // Remembered before the second sign-in uses it up. The provider then issues a replacement, so
    // this one was valid once but is refused from now on.
    spent = stored.refreshToken;
    AccountSignIn rotate(Options(), browser);
    ASSERT_EQ(Finish(rotate.SignInAsync()), TaskStatus::Succeeded);  // spends it
  }
  const std::string issuer = server_->Url() + "/oidc";
  struct Case {
    const char* what;
    StoredSignIn stored;
    int mode;
    std::string line;
  };
  // The rows fail at different places: the provider refuses the first two tokens, while the other
  // two are turned down for the issuer they name or for the file's mode. The outcome must be the
  // same: one log line, one page and a working account.
  const std::vector<Case> cases = {
      {"a spent token",
       {issuer, "lapdash-game", spent, "n"},
       0600,
       "sign-in: the provider refused the stored sign-in (invalid_grant); signing in through "
       "the browser"},
      {"an unknown token",
       {issuer, "lapdash-game", RandomUrlToken(32), "n"},
       0600,
       "sign-in: the provider refused the stored sign-in (invalid_grant); signing in through "
       "the browser"},
      {"another provider's",
       {"https://elsewhere.example", "lapdash-game", spent, "n"},
       0600,
       "sign-in: the stored sign-in is for another provider or client; signing in through the "
       "browser"},
      {"readable by others",
       {issuer, "lapdash-game", spent, "n"},
       0644,
       "sign-in: " + StoredFile() +
           ": the stored sign-in may be read by others than its owner; it is not used; signing "
           "in through the browser"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    ASSERT_TRUE(WriteStoredSignIn(StoredFile(), c.stored, error)) << error;
    // Set after the write, because writing gives the file mode 0600 by itself and the last row
    // needs 0644.
    ASSERT_EQ(::chmod(StoredFile().c_str(), c.mode), 0);
    // A new capture for each row: the first two rows expect the same line, and a shared one would
    // count it twice.
    testing::LogLines log;
    HttpBrowser browser(Player::Allow);
    AccountSignIn signIn(Options(), browser);
    const auto task = signIn.SignInAsync();
    ASSERT_EQ(Finish(task), TaskStatus::Succeeded) << task.Error();
    EXPECT_EQ(browser.Opened(), 1);
    EXPECT_TRUE(BackendAccepts(task.Result()));
    EXPECT_EQ(log.Count(c.line), 1);
    StoredSignIn now;
    bool found = false;
    // This read would be refused if the file were still open to others, so after the 0644 row it
    // also shows that the rewrite narrowed the mode again.
    ASSERT_TRUE(ReadStoredSignIn(StoredFile(), now, found, error)) << error;
    EXPECT_NE(now.refreshToken, c.stored.refreshToken);
    EXPECT_EQ(now.issuer, issuer);
  }
}

TEST_F(AccountSignInTest, SignOutForgetsTheStoredSignInSoTheNextOneAsks) {
  HttpBrowser browser(Player::Allow);
  AccountSignIn signIn(Options(), browser);
  ASSERT_EQ(Finish(signIn.SignInAsync()), TaskStatus::Succeeded);
  ASSERT_TRUE(std::filesystem::exists(StoredFile()));
  signIn.SignOut();
  EXPECT_FALSE(std::filesystem::exists(StoredFile()));
  const auto task = signIn.SignInAsync();
  ASSERT_EQ(Finish(task), TaskStatus::Succeeded) << task.Error();
  // The second page proves that nothing was left to sign in with, in the file or in the object,
  // which is the same one as before.
  EXPECT_EQ(browser.Opened(), 2);
  // Signing out from the task's own continuation (as the game does after a failure) works on
  // the library's thread without waiting for itself.
  HttpBrowser refusing(Player::Refuse);
  AccountSignInOptions otherOptions = Options();
  // A file of its own, because the sign-in just stored under the default name would let this one
  // succeed without a page, and the player's refusal would never happen.
  otherOptions.storedSignInFile = folder_.Dir() + "/other/sign-in.json";
  AccountSignIn other(otherOptions, refusing);

  // Atomic because the continuation sets it on the library's thread while the test's thread polls
  // it.
  std::atomic<bool> signedOut{false};
  const auto refused = other.SignInAsync();
  const auto caller = std::this_thread::get_id();
  refused.ContinueWith([&](const Task<SignedInAccount>& ended) {
    EXPECT_NE(std::this_thread::get_id(), caller) << "the continuation runs on the library's";
    if (ended.IsCanceled()) other.SignOut();
    signedOut = true;
  });
  EXPECT_EQ(Finish(refused), TaskStatus::Canceled);
  // The task can be seen as ended before its continuation has finished, so the flag gets up to
  // about 2 seconds more.
  for (int i = 0; i < 200 && !signedOut; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(signedOut);
}

TEST_F(AccountSignInTest, SignOutOrTheLibraryGoingStopsASignInThatWaitsForThePage) {
  HttpBrowser browser(Player::Nothing);
  // Declared outside the block so that the handles outlive the sign-in object and can be examined
  // after it is gone.
  Task<SignedInAccount> stoppedBySignOut;
  Task<SignedInAccount> stoppedByEnd;
  {
    // The limit of 60 seconds is far beyond the waits in this test, so the time-out cannot be what
    // ends the tasks.
    AccountSignIn signIn(Options(/*pageTimeoutSeconds=*/60), browser);
    stoppedBySignOut = signIn.SignInAsync();
    // Signing out earlier could hit a sign-in that has not reached the page yet; waiting for the
    // first opening makes sure that the wait for the player is what gets interrupted.
    for (int i = 0; i < 500 && browser.Opened() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(browser.Opened(), 1);
    signIn.SignOut();
    EXPECT_EQ(Finish(stoppedBySignOut, 5), TaskStatus::Canceled);
    EXPECT_EQ(stoppedBySignOut.Error(), "the sign-in was stopped");
    // Signing out does not use the object up: it can start another sign-in, which opens a second
    // page.
    stoppedByEnd = signIn.SignInAsync();
    for (int i = 0; i < 500 && browser.Opened() == 1; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(browser.Opened(), 2);
  }
  // The library is gone: its sign-in ended (canceled) and its thread with it.
  ASSERT_TRUE(stoppedByEnd.IsCompleted());
  EXPECT_EQ(stoppedByEnd.Status(), TaskStatus::Canceled);
}

TEST_F(AccountSignInTest, AProviderThatCannotBeUsedFailsInOneLine) {
  struct Case {
    const char* what;
    std::string providerUrl;
    std::string error;
  };
  // Each row stops at an earlier or later step: no address to ask, a server that answers without a
  // discovery document, and an address where no connection is made.
  const std::vector<Case> cases = {
      {"no provider", "", "no sign-in provider is set (signInProviderUrl)"},
      {"no discovery there", server_->Url() + "/nothing",
       "the sign-in provider's discovery document answered status 404 (" + server_->Url() +
           "/nothing/.well-known/openid-configuration)"},
      {"nobody listening", "http://127.0.0.1:9/oidc", "the sign-in provider cannot be reached"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HttpBrowser browser(Player::Allow);
    AccountSignInOptions options = Options();
    options.providerUrl = c.providerUrl;
    AccountSignIn signIn(options, browser);
    const auto task = signIn.SignInAsync();
    EXPECT_EQ(Finish(task), TaskStatus::Faulted);
    // Only the beginning is compared, so a message may go on with details; the whole text is
    // printed if the check fails.
    EXPECT_EQ(task.Error().rfind(c.error, 0), 0u) << task.Error();
    // The provider is examined before the player is bothered, so no page may have been opened.
    EXPECT_EQ(browser.Opened(), 0);
  }
}

}  // namespace
}  // namespace lapdash
