// HttpCloudAuth against the real server: a sign-in with a provider credential answers the user
// and makes it current; the session token is handed out, refreshed through /token when it runs
// out soon (one refresh shared by concurrent callers) and works with the database; sign-out
// revokes the refresh token; bad credentials and an unreachable service fail with one line
// that carries no token.
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "platform/cloudauth/http_cloud_auth.h"
#include "platform/net/curl_http_client.h"
#include "support/cloud_server.h"

namespace lapdash::testing {
namespace {

class CloudAuthTest : public CloudServerSuite<CloudAuthTest> {
 public:
  static constexpr const char* kServerFolder = "cloudauth";

 protected:
  void SetUp() override { ASSERT_TRUE(server_); }

  ProviderCredential Credential(const std::string& name = "Ada Runner") {
    std::string error;
    ProviderCredential credential = server_->NewCredential(error, name);
    EXPECT_FALSE(credential.idToken.empty()) << error;
    return credential;
  }

  // Signs auth in with a new account; the user, or none (and a test failure).
  std::optional<CloudUser> SignIn(HttpCloudAuth& auth) {
    const Task<CloudUser> task = auth.SignInWithCredential(Credential());
    EXPECT_TRUE(Ends(task));
    EXPECT_EQ(task.Status(), TaskStatus::Succeeded) << task.Error();
    if (task.Status() != TaskStatus::Succeeded) return std::nullopt;
    return task.Result();
  }

  // Whether token reads the player's own record (the database accepts it).
  bool TokenWorks(const std::string& uid, const std::string& token) const {
    return server_->Get("/USERS/" + uid, token).status == 200;
  }

  CurlTaskHttpClient http_;
};

// How many times the server has answered a sign-out so far (its request log).
int SignOutsAnswered(const ServerProcess& server) {
  int count = 0;
  for (const std::string& line : server.Lines())
    count += line.find("POST /auth/v1/signOut 200") != std::string::npos ? 1 : 0;
  return count;
}

// Waits (up to 5 s) until the server has answered more sign-outs than before; how many.
int SignOutsAnsweredAfter(const ServerProcess& server, int before) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (SignOutsAnswered(server) == before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return SignOutsAnswered(server);
}

TEST_F(CloudAuthTest, SigningInAnswersTheUserAndMakesItCurrent) {
  HttpCloudAuth auth(server_->AuthUrl(), http_);
  EXPECT_FALSE(auth.CurrentUser());
  std::string error;
  const ProviderCredential credential =
      server_->CredentialFor("Grace Sprinter", "grace@example.com", error);
  ASSERT_FALSE(credential.idToken.empty()) << error;
  const Task<CloudUser> task = auth.SignInWithCredential(credential);
  ASSERT_TRUE(Ends(task));
  ASSERT_EQ(task.Status(), TaskStatus::Succeeded) << task.Error();
  const CloudUser& user = task.Result();
  EXPECT_EQ(user.displayName, "Grace Sprinter");
  EXPECT_EQ(user.email, "grace@example.com");
  EXPECT_EQ(user.userId.size(), 28u);
  ASSERT_TRUE(auth.CurrentUser());
  EXPECT_EQ(auth.CurrentUser()->userId, user.userId);

  const Task<std::string> token = auth.SessionToken();
  ASSERT_TRUE(token.IsCompleted());  // held: no call to the service
  ASSERT_EQ(token.Status(), TaskStatus::Succeeded);
  EXPECT_TRUE(TokenWorks(user.userId, token.Result()));
  // The same account signs in again as the same user.
  HttpCloudAuth again(server_->AuthUrl(), http_);
  const Task<CloudUser> second =
      again.SignInWithCredential(server_->CredentialFor("Grace", "grace@example.com", error));
  ASSERT_TRUE(Ends(second));
  ASSERT_EQ(second.Status(), TaskStatus::Succeeded) << second.Error();
  EXPECT_EQ(second.Result().userId, user.userId);
}

TEST_F(CloudAuthTest, ATokenThatRunsOutSoonIsRefreshedOnceForConcurrentCallers) {
  // Every token runs out "soon" (the server's last an hour): each ask refreshes.
  CloudAuthOptions options;
  options.refreshMarginSeconds = 7200;
  HttpCloudAuth auth(server_->AuthUrl(), http_, options);
  const auto user = SignIn(auth);
  ASSERT_TRUE(user);
  const Task<std::string> first = auth.SessionToken();
  const Task<std::string> sharing = auth.SessionToken();  // while the first refresh runs
  ASSERT_TRUE(Ends(first));
  ASSERT_TRUE(Ends(sharing));
  ASSERT_EQ(first.Status(), TaskStatus::Succeeded) << first.Error();
  EXPECT_EQ(sharing.Result(), first.Result());
  EXPECT_TRUE(TokenWorks(user->userId, first.Result()));
  // The refresh token was rotated and the new one kept: the next refresh works too.
  const Task<std::string> next = auth.SessionToken();
  ASSERT_TRUE(Ends(next));
  ASSERT_EQ(next.Status(), TaskStatus::Succeeded) << next.Error();
  EXPECT_TRUE(TokenWorks(user->userId, next.Result()));
  EXPECT_TRUE(auth.CurrentUser());
}

TEST_F(CloudAuthTest, ManyThreadsAskingForTheTokenAllGetAWorkingOne) {
  CloudAuthOptions options;
  options.refreshMarginSeconds = 7200;
  HttpCloudAuth auth(server_->AuthUrl(), http_, options);
  const auto user = SignIn(auth);
  ASSERT_TRUE(user);
  std::vector<Task<std::string>> tokens(8);
  std::vector<std::thread> threads;
  for (auto& token : tokens)
    threads.emplace_back([&auth, &token] { token = auth.SessionToken(); });
  for (auto& thread : threads)
    thread.join();
  for (const auto& token : tokens) {
    ASSERT_TRUE(Ends(token));
    ASSERT_EQ(token.Status(), TaskStatus::Succeeded) << token.Error();
    EXPECT_TRUE(TokenWorks(user->userId, token.Result()));
  }
  // A refresh token replayed would have revoked the family: the session still refreshes.
  const Task<std::string> after = auth.SessionToken();
  ASSERT_TRUE(Ends(after));
  EXPECT_EQ(after.Status(), TaskStatus::Succeeded) << after.Error();
}

TEST_F(CloudAuthTest, SigningOutEndsTheSessionAndRevokesTheRefreshToken) {
  HttpCloudAuth auth(server_->AuthUrl(), http_);
  ASSERT_TRUE(SignIn(auth));
  const int before = SignOutsAnswered(server_->Process());
  const Task<NoResult> out = auth.SignOut();
  EXPECT_FALSE(auth.CurrentUser());  // at once, before the service answers
  ASSERT_TRUE(Ends(out));
  EXPECT_EQ(out.Status(), TaskStatus::Succeeded) << out.Error();
  EXPECT_EQ(SignOutsAnsweredAfter(server_->Process(), before), before + 1);
  const Task<std::string> token = auth.SessionToken();
  ASSERT_TRUE(token.IsFaulted());
  EXPECT_EQ(token.Error(), "nobody is signed in");
  const Task<NoResult> twice = auth.SignOut();
  EXPECT_TRUE(twice.IsFaulted());
}

TEST_F(CloudAuthTest, ANewSignInRevokesTheSessionItReplaces) {
  HttpCloudAuth auth(server_->AuthUrl(), http_);
  ASSERT_TRUE(SignIn(auth));
  const int before = SignOutsAnswered(server_->Process());
  const auto second = SignIn(auth);
  ASSERT_TRUE(second);
  EXPECT_EQ(auth.CurrentUser()->userId, second->userId);
  EXPECT_EQ(SignOutsAnsweredAfter(server_->Process(), before), before + 1);
}

TEST_F(CloudAuthTest, BadCredentialsFailWithTheServicesCodeAndNoToken) {
  HttpCloudAuth auth(server_->AuthUrl(), http_);
  const ProviderCredential good = Credential();
  struct Case {
    const char* what;
    ProviderCredential credential;
    const char* error;  // part of the line
  };
  const Case cases[] = {
      {"not a token", {"not-a-jwt", "n"}, "INVALID_ID_TOKEN (HTTP 400)"},
      {"another nonce", {good.idToken, "another-nonce"}, "INVALID_NONCE (HTTP 400)"},
      {"no nonce", {good.idToken, ""}, "no ID token or no nonce"},
      {"no token", {"", "n"}, "no ID token or no nonce"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Task<CloudUser> task = auth.SignInWithCredential(c.credential);
    ASSERT_TRUE(Ends(task));
    ASSERT_TRUE(task.IsFaulted());
    EXPECT_NE(task.Error().find(c.error), std::string::npos) << task.Error();
    EXPECT_EQ(task.Error().find(good.idToken), std::string::npos);
    EXPECT_FALSE(auth.CurrentUser());
  }
  // A provider token signs in once: used again, it is refused.
  ASSERT_EQ(Ends(auth.SignInWithCredential(good)), ::testing::AssertionSuccess());
  ASSERT_TRUE(auth.CurrentUser());
  const std::string uid = auth.CurrentUser()->userId;
  const Task<CloudUser> replay = auth.SignInWithCredential(good);
  ASSERT_TRUE(Ends(replay));
  EXPECT_TRUE(replay.IsFaulted());
  EXPECT_NE(replay.Error().find("INVALID_ID_TOKEN"), std::string::npos) << replay.Error();
  ASSERT_TRUE(auth.CurrentUser());  // a refused sign-in leaves the session as it was
  EXPECT_EQ(auth.CurrentUser()->userId, uid);
}

TEST_F(CloudAuthTest, AnUnreachableServiceFailsEveryCallWithOneLine) {
  HttpCloudAuth auth("http://127.0.0.1:1/auth/v1", http_);
  const Task<CloudUser> task = auth.SignInWithCredential({"header.payload.signature", "n"});
  ASSERT_TRUE(Ends(task));
  ASSERT_TRUE(task.IsFaulted());
  EXPECT_EQ(task.Error().rfind("sign-in: POST http://127.0.0.1:1/auth/v1/signInWithIdp: ", 0), 0u)
      << task.Error();
  EXPECT_EQ(task.Error().find('\n'), std::string::npos);
  EXPECT_EQ(task.Error().find("header.payload"), std::string::npos);
}

// How a refresh the service refuses, or cannot serve, ends: against a scripted service (the
// real one cannot be made to refuse a token the client holds without reaching into it).
TEST(CloudAuthRefresh, ARefusedRefreshTokenEndsTheSessionAndAFailingServiceKeepsIt) {
  struct Case {
    const char* what;
    int status;
    std::string body;
    bool signedInAfter;
    const char* error;
  };
  const Case cases[] = {
      {"refresh token revoked", 400, R"({"error":{"code":400,"message":"INVALID_REFRESH_TOKEN"}})",
       false, "session refresh refused: INVALID_REFRESH_TOKEN (HTTP 400)"},
      {"service busy", 503, R"({"error":{"code":503,"message":"TRY_AGAIN_LATER"}})", true,
       "session refresh refused: TRY_AGAIN_LATER (HTTP 503)"},
      {"unreadable answer", 200, R"({"id_token":5})", true, "session refresh: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    httplib::Server service;
    service.Post("/auth/v1/signInWithIdp", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"localId":"u1","idToken":"s1","refreshToken":"r1","expiresIn":"3600",)"
                      R"("displayName":"Ada","email":"ada@example.com"})",
                      "application/json");
    });
    service.Post("/auth/v1/token", [&c](const httplib::Request&, httplib::Response& res) {
      res.status = c.status;
      res.set_content(c.body, "application/json");
    });
    const int port = service.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { service.listen_after_bind(); });
    for (int i = 0; i < 5000 && !service.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
      CurlTaskHttpClient http;
      CloudAuthOptions options;
      options.refreshMarginSeconds = 7200;
      HttpCloudAuth auth("http://127.0.0.1:" + std::to_string(port) + "/auth/v1", http, options);
      const Task<CloudUser> signIn = auth.SignInWithCredential({"provider-token", "n"});
      ASSERT_TRUE(Ends(signIn));
      ASSERT_EQ(signIn.Status(), TaskStatus::Succeeded) << signIn.Error();
      EXPECT_EQ(signIn.Result().displayName, "Ada");
      const Task<std::string> token = auth.SessionToken();
      ASSERT_TRUE(Ends(token));
      EXPECT_TRUE(token.IsFaulted());
      EXPECT_EQ(token.Error().rfind(c.error, 0), 0u) << token.Error();
      EXPECT_EQ(auth.CurrentUser().has_value(), c.signedInAfter);
    }
    service.stop();
    listener.join();
  }
}

TEST(NullCloudAuth, NobodyIsSignedInAndEveryCallFailsAtOnce) {
  NullCloudAuth auth;
  EXPECT_FALSE(auth.CurrentUser());
  const Task<CloudUser> signIn = auth.SignInWithCredential({"t", "n"});
  const Task<NoResult> signOut = auth.SignOut();
  const Task<std::string> token = auth.SessionToken();
  for (const std::string& error : {signIn.Error(), signOut.Error(), token.Error()})
    EXPECT_EQ(error, kNoCloudAuth);
  EXPECT_TRUE(signIn.IsFaulted() && signOut.IsFaulted() && token.IsFaulted());
}

}  // namespace
}  // namespace lapdash::testing
