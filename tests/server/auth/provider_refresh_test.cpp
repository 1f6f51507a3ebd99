// The provider's own refresh tokens over HTTP: issued at the code exchange, swapped with the
// refresh_token grant for a new ID token (same account, same sign-in's nonce) and the next
// token, single-use with replay ending the family, never stored in plain; and the sign-in
// page's report of a close to the app.
#include <httplib.h>

#include <fstream>
#include <iterator>

#include "server/auth/form.h"
#include "server/core/secret.h"
#include "tests/server/auth/auth_fixture.h"

namespace lapdash::server::auth {
namespace {

using lapdash::testing::AuthorizeRequest;
using lapdash::testing::MakeAuthorizeRequest;
using lapdash::testing::StepAnswer;

using ProviderRefresh = AuthServerTest;

// A whole code exchange for a new account: the token endpoint's answer.
nlohmann::json ExchangeCode(const std::string& host, int port, AuthorizeRequest& request) {
  std::string error;
  const std::string code =
      lapdash::testing::ObtainCode(host, port, request, "Rae", "rae@example.com", error);
  EXPECT_FALSE(code.empty()) << error;
  const StepAnswer answer = lapdash::testing::PostToken(host, port, code, request.redirectUri,
                                                        request.clientId, request.codeVerifier);
  EXPECT_EQ(answer.status, 200) << answer.body;
  return nlohmann::json::parse(answer.body, nullptr, false);
}

StepAnswer PostRefresh(const std::string& host, int port, const std::string& body) {
  httplib::Client client(host, port);
  const auto result = client.Post("/oidc/token", body, "application/x-www-form-urlencoded");
  StepAnswer answer;
  if (result) {
    answer.status = result->status;
    answer.body = result->body;
  }
  return answer;
}

StepAnswer Refresh(const std::string& host, int port, const std::string& token,
                   const std::string& client = "lapdash-game") {
  return PostRefresh(
      host, port,
      FormText({{"grant_type", "refresh_token"}, {"refresh_token", token}, {"client_id", client}}));
}

TEST_P(ProviderRefresh, ARefreshGivesANewIdTokenOfTheSameSignInAndRotates) {
  AuthorizeRequest request = MakeAuthorizeRequest();
  const nlohmann::json first = ExchangeCode(Host(), Port(), request);
  const std::string firstRefresh = first.value("refresh_token", "");
  ASSERT_EQ(firstRefresh.size(), 43u) << first.dump();

  const StepAnswer refreshed = Refresh(Host(), Port(), firstRefresh);
  ASSERT_EQ(refreshed.status, 200) << refreshed.body;
  const auto body = Json(refreshed.body);
  const std::string secondRefresh = body.value("refresh_token", "");
  EXPECT_EQ(secondRefresh.size(), 43u);
  EXPECT_NE(secondRefresh, firstRefresh);
  EXPECT_EQ(body["scope"], request.scope);
  std::string error;
  auto keys = ProviderKeyRing(error);
  ASSERT_TRUE(keys) << error;
  nlohmann::json claims;
  nlohmann::json firstClaims;
  ASSERT_TRUE(keys->Verify(body["id_token"].get<std::string>(), claims, error)) << error;
  ASSERT_TRUE(keys->Verify(first["id_token"].get<std::string>(), firstClaims, error)) << error;
  EXPECT_EQ(claims["iss"], Issuer());
  EXPECT_EQ(claims["aud"], "lapdash-game");
  EXPECT_EQ(claims["sub"], firstClaims["sub"]);
  EXPECT_EQ(claims["email"], "rae@example.com");
  EXPECT_EQ(claims["nonce"], request.nonce);
  EXPECT_NE(body["id_token"], first["id_token"]);

  // The authentication service takes the new token with the sign-in's nonce, as the first.
  const auto session = lapdash::testing::SignInWithIdp(
      Host(), Port(), body["id_token"].get<std::string>(), request.nonce);
  ASSERT_TRUE(session.ok) << session.error;
  EXPECT_EQ(session.email, "rae@example.com");

  // The spent token is refused, and its replay ends the family: the newest one stops too.
  const StepAnswer replay = Refresh(Host(), Port(), firstRefresh);
  EXPECT_EQ(replay.status, 400);
  EXPECT_EQ(Json(replay.body)["error"], "invalid_grant");
  const StepAnswer newest = Refresh(Host(), Port(), secondRefresh);
  EXPECT_EQ(newest.status, 400);
  EXPECT_EQ(Json(newest.body)["error"], "invalid_grant");
  EXPECT_EQ(newest.body.find("id_token"), std::string::npos);
}

TEST_P(ProviderRefresh, BadRefreshRequestsAreOAuthErrors) {
  AuthorizeRequest request = MakeAuthorizeRequest();
  const std::string token = ExchangeCode(Host(), Port(), request).value("refresh_token", "");
  struct Case {
    const char* what;
    std::string body;
    int status;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"unknown token",
       FormText({{"grant_type", "refresh_token"},
                 {"refresh_token", RandomToken(32)},
                 {"client_id", "lapdash-game"}}),
       400, "invalid_grant"},
      {"another client",
       FormText({{"grant_type", "refresh_token"},
                 {"refresh_token", token},
                 {"client_id", "someone-else"}}),
       401, "invalid_client"},
      {"no token", FormText({{"grant_type", "refresh_token"}, {"client_id", "lapdash-game"}}), 400,
       "invalid_request"},
      {"no client", FormText({{"grant_type", "refresh_token"}, {"refresh_token", token}}), 400,
       "invalid_request"},
  };
  for (const auto& c : cases) {
    const StepAnswer answer = PostRefresh(Host(), Port(), c.body);
    EXPECT_EQ(answer.status, c.status) << c.what;
    EXPECT_EQ(Json(answer.body).value("error", ""), c.error) << c.what << " " << answer.body;
  }
  // None of the refusals spent the good token.
  EXPECT_EQ(Refresh(Host(), Port(), token).status, 200);
}

TEST_P(ProviderRefresh, RefreshTokensOutliveARestartAndAreStoredOnlyHashed) {
  AuthorizeRequest request = MakeAuthorizeRequest();
  const std::string token = ExchangeCode(Host(), Port(), request).value("refresh_token", "");
  ASSERT_FALSE(token.empty());
  ASSERT_EQ(server_->Stop(), 0);
  if (store_.IsPostgres()) {
    const std::string rows = store_.TableText("grants");
    EXPECT_NE(rows.find(request.clientId), std::string::npos) << "the grant is not in the store";
    EXPECT_EQ(rows.find(token), std::string::npos);
  } else {
    for (const char* file : {"provider_grants.sqlite", "provider_grants.sqlite-wal"}) {
      std::ifstream in(Data() / "auth" / file, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), {});
      EXPECT_EQ(bytes.find(token), std::string::npos) << file;
    }
    EXPECT_TRUE(std::filesystem::exists(Data() / "auth" / "provider_grants.sqlite"));
  }
  StartServer({});
  const StepAnswer refreshed = Refresh(Host(), Port(), token);
  EXPECT_EQ(refreshed.status, 200) << refreshed.body;
  // The discovery document offers the grant.
  httplib::Client client(Host(), Port());
  const auto discovery = client.Get("/oidc/.well-known/openid-configuration");
  ASSERT_TRUE(discovery);
  EXPECT_EQ(Json(discovery->body)["grant_types_supported"],
            nlohmann::json::array({"authorization_code", "refresh_token"}));
  // The log holds no refresh token.
  for (const auto& line : server_->Lines())
    EXPECT_EQ(line.find(token.substr(0, 20)), std::string::npos) << line;
}

TEST_P(ProviderRefresh, TheSignInPageReportsACloseToTheAppAsACancel) {
  AuthorizeRequest request = MakeAuthorizeRequest();
  httplib::Client client(Host(), Port());
  const auto page = client.Get(lapdash::testing::AuthorizePath(request));
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200);
  // The report goes to the app's redirect address, with access_denied and the state.
  const std::string marker = "data-closed=\"";
  const auto start = page->body.find(marker);
  ASSERT_NE(start, std::string::npos);
  std::string closed = page->body.substr(start + marker.size());
  closed = closed.substr(0, closed.find('"'));
  for (std::size_t at; (at = closed.find("&amp;")) != std::string::npos;)
    closed.replace(at, 5, "&");
  EXPECT_EQ(closed.rfind(request.redirectUri + "?error=access_denied", 0), 0u) << closed;
  EXPECT_EQ(lapdash::testing::QueryParameter(closed, "state"), request.state);
  EXPECT_EQ(lapdash::testing::QueryParameter(closed, "iss"), Issuer());
  // Its one script runs by the nonce the policy names, and may talk only to the app.
  const std::string policy = page->get_header_value("Content-Security-Policy");
  const auto nonceAt = page->body.find("<script nonce=\"");
  ASSERT_NE(nonceAt, std::string::npos);
  std::string nonce = page->body.substr(nonceAt + 15);
  nonce = nonce.substr(0, nonce.find('"'));
  EXPECT_EQ(nonce.size(), 22u);
  EXPECT_NE(policy.find("script-src 'nonce-" + nonce + "'"), std::string::npos) << policy;
  EXPECT_NE(policy.find("connect-src http://127.0.0.1:53682"), std::string::npos) << policy;
  EXPECT_NE(policy.find("form-action 'self' http://127.0.0.1:53682"), std::string::npos) << policy;
  EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
  // Each page has a nonce of its own.
  const auto again = client.Get(lapdash::testing::AuthorizePath(MakeAuthorizeRequest()));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->body.find("nonce=\"" + nonce + "\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Stores, ProviderRefresh, lapdash::testing::kEveryStore,
                         lapdash::testing::StoreKindName);

}  // namespace
}  // namespace lapdash::server::auth
