// The provider's side of sign-in over HTTP: the authorize page and its form, the token endpoint
// with PKCE, codes, redirect addresses and client ids.
#include <httplib.h>

#include <thread>

#include "server/auth/form.h"
#include "server/core/secret.h"
#include "tests/server/auth/auth_fixture.h"

namespace lapdash::server::auth {
namespace {

using lapdash::testing::AuthorizeRequest;
using lapdash::testing::MakeAuthorizeRequest;
using lapdash::testing::StepAnswer;

using SignInFlow = AuthServerTest;

TEST_P(SignInFlow, TheWholeFlowGivesASessionForTheAccountAndTheSameUserNextTime) {
  const auto first = lapdash::testing::SignIn(Host(), Port(), "Ada Runner", "Ada@Example.com");
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.displayName, "Ada Runner");
  EXPECT_EQ(first.email, "ada@example.com");
  EXPECT_EQ(first.uid.size(), 28u);
  EXPECT_EQ(
      first.uid.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
      std::string::npos);
  EXPECT_EQ(SessionUser(first.idToken), first.uid);

  // The same address is the same provider account, so the same user; the newest name wins.
  const auto again = lapdash::testing::SignIn(Host(), Port(), "Ada R.", "ada@example.com");
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(again.uid, first.uid);
  EXPECT_EQ(again.displayName, "Ada R.");
  EXPECT_NE(again.refreshToken, first.refreshToken);
  const auto other = lapdash::testing::SignIn(Host(), Port(), "Bo", "bo@example.com");
  ASSERT_TRUE(other.ok) << other.error;
  EXPECT_NE(other.uid, first.uid);

  // The log has a line per step and none of the secrets that went through it.
  ASSERT_TRUE(server_->WaitForLine("POST /auth/v1/signInWithIdp 200"));
  for (const auto& line : server_->Lines()) {
    for (const auto* secret : {&first.idToken, &first.refreshToken, &again.refreshToken}) {
      EXPECT_EQ(line.find(secret->substr(0, 20)), std::string::npos) << line;
    }
    EXPECT_EQ(line.find("code="), std::string::npos) << line;
    EXPECT_EQ(line.find("eyJ"), std::string::npos) << line;  // no JWT at all
  }
}

TEST_P(SignInFlow, TheCodeComesBackWithTheStateAndTheIssuer) {
  const AuthorizeRequest request = MakeAuthorizeRequest();
  const StepAnswer page = lapdash::testing::GetAuthorize(Host(), Port(), request);
  const StepAnswer allowed = lapdash::testing::PostAuthorize(
      Host(), Port(),
      FormText({{"request", lapdash::testing::RequestIdOf(page.body)},
                {"name", "Di"},
                {"email", "di@example.com"},
                {"consent", "allow"}}));
  ASSERT_EQ(allowed.status, 302);
  EXPECT_EQ(allowed.location.rfind(request.redirectUri + "?code=", 0), 0u) << allowed.location;
  EXPECT_EQ(lapdash::testing::QueryParameter(allowed.location, "state"), request.state);
  EXPECT_EQ(lapdash::testing::QueryParameter(allowed.location, "iss"), Issuer());
  // Without a state, none comes back.
  AuthorizeRequest stateless = MakeAuthorizeRequest();
  stateless.state.clear();
  const StepAnswer second = lapdash::testing::GetAuthorize(Host(), Port(), stateless);
  const StepAnswer answer = lapdash::testing::PostAuthorize(
      Host(), Port(),
      FormText({{"request", lapdash::testing::RequestIdOf(second.body)},
                {"name", "Di"},
                {"email", "di@example.com"},
                {"consent", "allow"}}));
  ASSERT_EQ(answer.status, 302);
  EXPECT_EQ(answer.location.find("state="), std::string::npos) << answer.location;
}

TEST_P(SignInFlow, DiscoveryAndJwksDescribeTheProvider) {
  httplib::Client client(Host(), Port());
  const auto discovery = client.Get("/oidc/.well-known/openid-configuration");
  ASSERT_TRUE(discovery);
  const auto doc = Json(discovery->body);
  EXPECT_EQ(doc["issuer"], Issuer());
  EXPECT_EQ(doc["authorization_endpoint"], Issuer() + "/authorize");
  EXPECT_EQ(doc["token_endpoint"], Issuer() + "/token");
  EXPECT_EQ(doc["jwks_uri"], Issuer() + "/jwks");
  EXPECT_EQ(doc["code_challenge_methods_supported"], nlohmann::json::array({"S256"}));
  EXPECT_EQ(doc["id_token_signing_alg_values_supported"], nlohmann::json::array({"RS256"}));
  const auto jwks = client.Get("/oidc/jwks");
  ASSERT_TRUE(jwks);
  std::string error;
  auto keys = ProviderKeyRing(error);
  ASSERT_TRUE(keys) << error;
  EXPECT_EQ(Json(jwks->body), Json(keys->JwksJson()));
}

TEST_P(SignInFlow, BadClientOrRedirectAtAuthorizeIsAnErrorPageNeverARedirect) {
  struct Case {
    const char* what;
    std::string clientId;
    std::string redirectUri;
  };
  const std::vector<Case> cases = {
      {"unknown client", "someone-else", "http://127.0.0.1:5000/cb"},
      {"no client", "", "http://127.0.0.1:5000/cb"},
      {"no redirect", "lapdash-game", ""},
      {"another host", "lapdash-game", "http://evil.example/cb"},
      {"https elsewhere", "lapdash-game", "https://evil.example/cb"},
      {"loopback look-alike", "lapdash-game", "http://127.0.0.1.evil.example:5000/cb"},
      {"user info", "lapdash-game", "http://evil.example@127.0.0.1:5000/cb"},
      {"fragment", "lapdash-game", "http://127.0.0.1:5000/cb#x"},
      {"custom scheme", "lapdash-game", "lapdash://cb"},
      {"port 0", "lapdash-game", "http://localhost:0/cb"},
      {"port too big", "lapdash-game", "http://[::1]:65536/cb"},
  };
  for (const auto& c : cases) {
    AuthorizeRequest request = MakeAuthorizeRequest();
    request.clientId = c.clientId;
    request.redirectUri = c.redirectUri;
    const StepAnswer answer = lapdash::testing::GetAuthorize(Host(), Port(), request);
    EXPECT_EQ(answer.status, 400) << c.what;
    EXPECT_EQ(answer.location, "") << c.what;
    EXPECT_NE(answer.body.find("Sign-in failed"), std::string::npos) << c.what;
  }
  // Every loopback form is good.
  for (const char* good : {"http://127.0.0.1:5000/cb", "http://[::1]:61000/", "http://localhost:1",
                           "http://127.0.0.1:8080/cb?app=1"}) {
    AuthorizeRequest request = MakeAuthorizeRequest();
    request.redirectUri = good;
    EXPECT_EQ(lapdash::testing::GetAuthorize(Host(), Port(), request).status, 200) << good;
  }
}

TEST_P(SignInFlow, OtherBadAuthorizeRequestsRedirectBackWithTheErrorAndState) {
  struct Case {
    const char* what;
    void (*change)(AuthorizeRequest&);
    const char* error;
  };
  const std::vector<Case> cases = {
      {"no challenge", [](AuthorizeRequest& r) { r.codeChallenge.clear(); }, "invalid_request"},
      {"plain method", [](AuthorizeRequest& r) { r.codeChallengeMethod = "plain"; },
       "invalid_request"},
      {"no method", [](AuthorizeRequest& r) { r.codeChallengeMethod.clear(); }, "invalid_request"},
      {"short challenge", [](AuthorizeRequest& r) { r.codeChallenge.pop_back(); },
       "invalid_request"},
      {"challenge not base64url", [](AuthorizeRequest& r) { r.codeChallenge[5] = '+'; },
       "invalid_request"},
      {"no nonce", [](AuthorizeRequest& r) { r.nonce.clear(); }, "invalid_request"},
      {"token response", [](AuthorizeRequest& r) { r.responseType = "token"; },
       "unsupported_response_type"},
      {"no openid scope", [](AuthorizeRequest& r) { r.scope = "email profile"; }, "invalid_scope"},
  };
  for (const auto& c : cases) {
    AuthorizeRequest request = MakeAuthorizeRequest();
    c.change(request);
    const StepAnswer answer = lapdash::testing::GetAuthorize(Host(), Port(), request);
    EXPECT_EQ(answer.status, 302) << c.what;
    EXPECT_EQ(answer.location.rfind(request.redirectUri + "?", 0), 0u) << c.what;
    EXPECT_EQ(lapdash::testing::QueryParameter(answer.location, "error"), c.error) << c.what;
    EXPECT_EQ(lapdash::testing::QueryParameter(answer.location, "state"), request.state) << c.what;
    EXPECT_EQ(lapdash::testing::QueryParameter(answer.location, "code"), "") << c.what;
  }
}

TEST_P(SignInFlow, CancelRedirectsWithAccessDeniedAndTheRequestIdIsSingleUse) {
  const AuthorizeRequest request = MakeAuthorizeRequest();
  const StepAnswer page = lapdash::testing::GetAuthorize(Host(), Port(), request);
  const std::string id = lapdash::testing::RequestIdOf(page.body);
  ASSERT_FALSE(id.empty());
  const StepAnswer cancel = lapdash::testing::PostAuthorize(
      Host(), Port(), FormText({{"request", id}, {"consent", "cancel"}}));
  EXPECT_EQ(cancel.status, 302);
  EXPECT_EQ(lapdash::testing::QueryParameter(cancel.location, "error"), "access_denied");
  EXPECT_EQ(lapdash::testing::QueryParameter(cancel.location, "state"), request.state);
  const StepAnswer replay = lapdash::testing::PostAuthorize(
      Host(), Port(),
      FormText({{"request", id}, {"name", "X"}, {"email", "x@example.com"}, {"consent", "allow"}}));
  EXPECT_EQ(replay.status, 400);
  EXPECT_EQ(replay.location, "");
  const StepAnswer unknown = lapdash::testing::PostAuthorize(
      Host(), Port(), FormText({{"request", "made-up"}, {"consent", "cancel"}}));
  EXPECT_EQ(unknown.status, 400);
  EXPECT_EQ(unknown.location, "");
}

TEST_P(SignInFlow, BadAccountFieldsShowThePageAgainAndKeepTheRequest) {
  const AuthorizeRequest request = MakeAuthorizeRequest();
  const std::string id =
      lapdash::testing::RequestIdOf(lapdash::testing::GetAuthorize(Host(), Port(), request).body);
  ASSERT_FALSE(id.empty());
  struct Case {
    std::string name;
    std::string email;
  };
  const std::vector<Case> cases = {
      {"", "a@example.com"},
      {std::string(65, 'x'), "a@example.com"},
      {"Tab\there", "a@example.com"},
      {"Bad \xC3", "a@example.com"},
      {"Ada", "not-an-address"},
      {"Ada", "a@localhost"},
      {"Ada", "a..b@example.com"},
      {"Ada", "a@exa_mple.com"},
      {"Ada", std::string(250, 'a') + "@example.com"},
  };
  for (const auto& c : cases) {
    const StepAnswer answer = lapdash::testing::PostAuthorize(
        Host(), Port(),
        FormText({{"request", id}, {"name", c.name}, {"email", c.email}, {"consent", "allow"}}));
    EXPECT_EQ(answer.status, 400) << c.name << " " << c.email;
    EXPECT_EQ(answer.location, "");
    EXPECT_EQ(lapdash::testing::RequestIdOf(answer.body), id);
  }
  const StepAnswer good = lapdash::testing::PostAuthorize(
      Host(), Port(),
      FormText(
          {{"request", id}, {"name", "Ada"}, {"email", "a@example.com"}, {"consent", "allow"}}));
  EXPECT_EQ(good.status, 302);
  EXPECT_FALSE(lapdash::testing::QueryParameter(good.location, "code").empty());
}

TEST_P(SignInFlow, ThePageEscapesAHostileNameAndOffersTheAccountAfterwards) {
  const std::string hostile = "<script>alert(\"x\")</script> & 'quote'";
  const auto first = lapdash::testing::SignIn(Host(), Port(), hostile, "evil@example.com");
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.displayName, hostile);
  const StepAnswer page = lapdash::testing::GetAuthorize(Host(), Port(), MakeAuthorizeRequest());
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.body.find("<script>"), std::string::npos);
  EXPECT_NE(
      page.body.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &#39;quote&#39;"),
      std::string::npos);
  EXPECT_NE(page.body.find("<title>Sign in to lapdash</title>"), std::string::npos);
  EXPECT_NE(page.body.find("evil@example.com"), std::string::npos);

  // Choosing the listed account signs in as the same user.
  AuthorizeRequest request = MakeAuthorizeRequest();
  const StepAnswer chooser = lapdash::testing::GetAuthorize(Host(), Port(), request);
  const std::string marker = "name=\"account\" value=\"";
  const auto at = chooser.body.find(marker);
  ASSERT_NE(at, std::string::npos);
  const std::string account = chooser.body.substr(
      at + marker.size(), chooser.body.find('"', at + marker.size()) - at - marker.size());
  const StepAnswer chosen = lapdash::testing::PostAuthorize(
      Host(), Port(),
      FormText({{"request", lapdash::testing::RequestIdOf(chooser.body)},
                {"account", account},
                {"consent", "allow"}}));
  ASSERT_EQ(chosen.status, 302);
  const StepAnswer token = lapdash::testing::PostToken(
      Host(), Port(), lapdash::testing::QueryParameter(chosen.location, "code"),
      request.redirectUri, request.clientId, request.codeVerifier);
  ASSERT_EQ(token.status, 200) << token.body;
  const auto again =
      lapdash::testing::SignInWithIdp(Host(), Port(), Json(token.body)["id_token"], request.nonce);
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(again.uid, first.uid);
}

// A code for a fresh request, with the request it answers.
struct Issued {
  // Kept because the exchange needs its redirect address, client id and verifier again.
  AuthorizeRequest request;
  std::string code;
};

Issued IssueCode(const std::string& host, int port) {
  Issued issued{MakeAuthorizeRequest(), {}};
  std::string error;
  issued.code =
      lapdash::testing::ObtainCode(host, port, issued.request, "Cy", "cy@example.com", error);
  // A fatal ASSERT can be used only in a function that returns void, so a failure is recorded here
  // and the caller goes on with an empty code.
  EXPECT_FALSE(issued.code.empty()) << error;
  return issued;
}

TEST_P(SignInFlow, TheTokenEndpointRefusesWhatDoesNotMatchTheCode) {
  struct Case {
    const char* what;
    void (*change)(std::string& code, std::string& redirect, std::string& client,
                   std::string& verifier);
    int status;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"wrong verifier",
       [](std::string&, std::string&, std::string&, std::string& v) { v = RandomToken(32); }, 400,
       "invalid_grant"},
      {"verifier too short",
       [](std::string&, std::string&, std::string&, std::string& v) { v = v.substr(0, 42); }, 400,
       "invalid_grant"},
      {"verifier is the challenge",
       [](std::string&, std::string&, std::string&, std::string& v) {
         v = lapdash::testing::MakeAuthorizeRequest().codeChallenge;
       },
       400, "invalid_grant"},
      {"another redirect",
       [](std::string&, std::string& r, std::string&, std::string&) {
         r = "http://127.0.0.1:53683/callback";
       },
       400, "invalid_grant"},
      {"another client",
       [](std::string&, std::string&, std::string& c, std::string&) { c = "someone-else"; }, 401,
       "invalid_client"},
      {"unknown code",
       [](std::string& code, std::string&, std::string&, std::string&) { code = RandomToken(32); },
       400, "invalid_grant"},
      {"no verifier", [](std::string&, std::string&, std::string&, std::string& v) { v.clear(); },
       400, "invalid_request"},
  };
  for (const auto& c : cases) {
    Issued issued = IssueCode(Host(), Port());
    std::string code = issued.code;
    std::string redirect = issued.request.redirectUri;
    std::string client = issued.request.clientId;
    std::string verifier = issued.request.codeVerifier;
    c.change(code, redirect, client, verifier);
    const StepAnswer answer =
        lapdash::testing::PostToken(Host(), Port(), code, redirect, client, verifier);
    EXPECT_EQ(answer.status, c.status) << c.what;
    EXPECT_EQ(Json(answer.body).value("error", ""), c.error) << c.what << " " << answer.body;
    EXPECT_EQ(answer.body.find("id_token"), std::string::npos) << c.what;
  }
}

TEST_P(SignInFlow, ACodeWorksOnceAndAFailedAttemptSpendsIt) {
  Issued issued = IssueCode(Host(), Port());
  const auto redeem = [&](const std::string& verifier) {
    return lapdash::testing::PostToken(Host(), Port(), issued.code, issued.request.redirectUri,
                                       issued.request.clientId, verifier);
  };
  const StepAnswer first = redeem(issued.request.codeVerifier);
  ASSERT_EQ(first.status, 200) << first.body;
  const auto body = Json(first.body);
  EXPECT_EQ(body["token_type"], "Bearer");
  EXPECT_EQ(body["expires_in"], 300);
  EXPECT_EQ(body["scope"], "openid email profile");
  std::string error;
  auto keys = ProviderKeyRing(error);
  ASSERT_TRUE(keys) << error;
  nlohmann::json claims;
  ASSERT_TRUE(keys->Verify(body["id_token"].get<std::string>(), claims, error)) << error;
  EXPECT_EQ(claims["iss"], Issuer());
  EXPECT_EQ(claims["aud"], "lapdash-game");
  EXPECT_EQ(claims["nonce"], issued.request.nonce);
  EXPECT_EQ(claims["email"], "cy@example.com");
  EXPECT_EQ(claims["name"], "Cy");
  EXPECT_EQ(claims["email_verified"], true);
  EXPECT_EQ(claims["exp"].get<std::int64_t>() - claims["iat"].get<std::int64_t>(), 300);

  const StepAnswer reuse = redeem(issued.request.codeVerifier);
  EXPECT_EQ(reuse.status, 400);
  EXPECT_EQ(Json(reuse.body)["error"], "invalid_grant");

  // A wrong verifier spends the code too, so the right one cannot follow.
  Issued second = IssueCode(Host(), Port());
  EXPECT_EQ(lapdash::testing::PostToken(Host(), Port(), second.code, second.request.redirectUri,
                                        second.request.clientId, RandomToken(32))
                .status,
            400);
  EXPECT_EQ(lapdash::testing::PostToken(Host(), Port(), second.code, second.request.redirectUri,
                                        second.request.clientId, second.request.codeVerifier)
                .status,
            400);
}

TEST_P(SignInFlow, MalformedTokenRequestsAreOAuthErrors) {
  httplib::Client client(Host(), Port());
  struct Case {
    std::string body;
    std::string type;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"grant_type=password&username=a", "application/x-www-form-urlencoded",
       "unsupported_grant_type"},
      {"grant_type=authorization_code", "application/x-www-form-urlencoded", "invalid_request"},
      {"grant_type=authorization_code&grant_type=authorization_code",
       "application/x-www-form-urlencoded", "invalid_request"},
      {"code=%zz", "application/x-www-form-urlencoded", "invalid_request"},
      {"{\"grant_type\":\"authorization_code\"}", "application/json", "invalid_request"},
  };
  for (const auto& c : cases) {
    const auto answer = client.Post("/oidc/token", c.body, c.type.c_str());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400) << c.body;
    EXPECT_EQ(Json(answer->body).value("error", ""), c.error) << c.body;
  }
}

class ShortCodes : public AuthServerTest {
 protected:
  // The lifetime is an option of the server's start. The base SetUp is replaced and not called, so
  // anything added there does not reach these tests.
  void SetUp() override { StartServer({"--auth-code-seconds", "1"}); }
};

TEST_P(ShortCodes, AnExpiredCodeIsRefused) {
  Issued issued = IssueCode(Host(), Port());
  // Codes live whole seconds; past two of them this one is surely gone.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  const StepAnswer late =
      lapdash::testing::PostToken(Host(), Port(), issued.code, issued.request.redirectUri,
                                  issued.request.clientId, issued.request.codeVerifier);
  EXPECT_EQ(late.status, 400);
  EXPECT_EQ(Json(late.body)["error"], "invalid_grant");
  // A fresh one in time still works.
  Issued fresh = IssueCode(Host(), Port());
  EXPECT_EQ(lapdash::testing::PostToken(Host(), Port(), fresh.code, fresh.request.redirectUri,
                                        fresh.request.clientId, fresh.request.codeVerifier)
                .status,
            200);
}

INSTANTIATE_TEST_SUITE_P(Stores, SignInFlow, lapdash::testing::kEveryStore,
                         lapdash::testing::StoreKindName);
INSTANTIATE_TEST_SUITE_P(Stores, ShortCodes, lapdash::testing::kEveryStore,
                         lapdash::testing::StoreKindName);

}  // namespace
}  // namespace lapdash::server::auth
