// The authentication service over HTTP: provider tokens checked at signInWithIdp, refresh
// tokens rotated and revoked, and what a restart keeps.
#include <httplib.h>

#include <fstream>

#include "server/core/secret.h"
#include "tests/server/auth/auth_fixture.h"

namespace lapdash::server::auth {
namespace {

using lapdash::testing::StepAnswer;

class AuthRoutes : public AuthServerTest {
 protected:
  // Provider claims as the server's provider signs them, for nonce "n-1".
  nlohmann::json Claims() const {
    const std::int64_t now = UnixNow();
    return {{"iss", Issuer()},    {"aud", "lapdash-game"},
            {"sub", "subject-1"}, {"email", "d@example.com"},
            {"name", "Dee"},      {"nonce", "n-1"},
            {"iat", now},         {"exp", now + 300}};
  }
  std::string SignWithProviderKey(const nlohmann::json& claims) const {
    std::string error;
    auto keys = ProviderKeyRing(error);
    EXPECT_TRUE(keys) << error;
    return keys ? keys->Sign(claims) : std::string();
  }
  StepAnswer Post(const std::string& path, const nlohmann::json& body) {
    return lapdash::testing::PostJson(Host(), Port(), path, body.dump());
  }
  static std::string Message(const StepAnswer& answer) {
    const auto body = Json(answer.body);
    return body.is_object() && body.contains("error") && body["error"].is_object()
               ? body["error"].value("message", "")
               : "";
  }
};

// Gives one dot-separated part of a token: 0 is the header, 1 the claims, 2 the signature. In
// "a.b.c" part 1 starts at 2 and ends at the dot at 3, giving "b". For part 2 no further dot is
// found, and the huge length that results makes substr run to the end. The token must have at
// least index dots.
std::string Part(const std::string& token, int index) {
  std::size_t start = 0;
  for (int i = 0; i < index; ++i)
    start = token.find('.', start) + 1;
  return token.substr(start, token.find('.', start) - start);
}

TEST_P(AuthRoutes, SignInWithIdpChecksTheProviderToken) {
  const std::string good = SignWithProviderKey(Claims());
  std::string error;
  auto otherKeys = KeyRing::Open(folder_.Path() / "other-keys", error);
  ASSERT_TRUE(otherKeys) << error;
  const std::string otherKeyToken = otherKeys->Sign(Claims());
  std::string headerText;
  ASSERT_TRUE(Base64UrlDecode(Part(good, 0), headerText));
  const std::string providerKid = nlohmann::json::parse(headerText)["kid"];

  struct Case {
    const char* what;
    std::string token;
    std::string nonce;
    const char* message;
  };
  nlohmann::json forged = Claims();
  forged["sub"] = "someone-else";
  auto withClaim = [&](const char* name, nlohmann::json value) {
    nlohmann::json claims = Claims();
    if (value.is_null()) {
      claims.erase(name);
    } else {
      claims[name] = value;
    }
    return SignWithProviderKey(claims);
  };
  const std::int64_t now = UnixNow();
  const std::vector<Case> cases = {
      {"wrong nonce", good, "n-2", "INVALID_NONCE"},
      {"no nonce in the token", withClaim("nonce", nullptr), "n-1", "INVALID_NONCE"},
      {"another audience", withClaim("aud", "another-app"), "n-1", "INVALID_ID_TOKEN"},
      {"audience list without us", withClaim("aud", {"a", "b"}), "n-1", "INVALID_ID_TOKEN"},
      {"another issuer", withClaim("iss", "http://elsewhere/oidc"), "n-1", "INVALID_ID_TOKEN"},
      {"the session issuer", withClaim("iss", "lapdash-auth"), "n-1", "INVALID_ID_TOKEN"},
      {"claims edited", Part(good, 0) + "." + Base64UrlEncode(forged.dump()) + "." + Part(good, 2),
       "n-1", "INVALID_ID_TOKEN"},
      {"another key", otherKeyToken, "n-1", "INVALID_ID_TOKEN"},
      {"another key under the provider's key id",
       Base64UrlEncode(nlohmann::json{{"alg", "RS256"}, {"kid", providerKid}}.dump()) + "." +
           Part(otherKeyToken, 1) + "." + Part(otherKeyToken, 2),
       "n-1", "INVALID_ID_TOKEN"},
      {"alg none",
       Base64UrlEncode(nlohmann::json{{"alg", "none"}, {"kid", providerKid}}.dump()) + "." +
           Part(good, 1) + ".",
       "n-1", "INVALID_ID_TOKEN"},
      {"expired past the leeway", withClaim("exp", now - 61), "n-1", "TOKEN_EXPIRED"},
      {"no expiry", withClaim("exp", nullptr), "n-1", "INVALID_ID_TOKEN"},
      {"issued in the future", withClaim("iat", now + 3600), "n-1", "INVALID_ID_TOKEN"},
      {"no subject", withClaim("sub", nullptr), "n-1", "INVALID_ID_TOKEN"},
      {"not a JWT", "abc.def", "n-1", "INVALID_ID_TOKEN"},
      {"no token", "", "n-1", "MISSING_ID_TOKEN"},
      {"no nonce given", good, "", "MISSING_NONCE"},
  };
  for (const auto& c : cases) {
    const StepAnswer answer =
        Post("/auth/v1/signInWithIdp", {{"idToken", c.token}, {"nonce", c.nonce}});
    EXPECT_EQ(answer.status, 400) << c.what;
    EXPECT_EQ(Message(answer), c.message) << c.what << " " << answer.body;
    EXPECT_EQ(Json(answer.body)["error"].value("code", 0), 400) << c.what;
  }
  // Within the leeway, and with the audience in a list naming us as the party it is for, good.
  nlohmann::json listed = Claims();
  listed["aud"] = {"lapdash-game", "another-app"};
  listed["azp"] = "lapdash-game";
  for (const std::string& token : {withClaim("exp", now - 30), SignWithProviderKey(listed)}) {
    const auto result = lapdash::testing::SignInWithIdp(Host(), Port(), token, "n-1");
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.displayName, "Dee");
    EXPECT_EQ(SessionUser(result.idToken), result.uid);
  }
}

TEST_P(AuthRoutes, AProviderTokenSignsInOnceOnly) {
  // A token refused for its nonce is not spent; one that signed in is.
  const std::string token = SignWithProviderKey(Claims());
  EXPECT_EQ(Message(Post("/auth/v1/signInWithIdp", {{"idToken", token}, {"nonce", "n-2"}})),
            "INVALID_NONCE");
  const auto first = lapdash::testing::SignInWithIdp(Host(), Port(), token, "n-1");
  ASSERT_TRUE(first.ok) << first.error;
  const StepAnswer replay = Post("/auth/v1/signInWithIdp", {{"idToken", token}, {"nonce", "n-1"}});
  EXPECT_EQ(replay.status, 400);
  EXPECT_EQ(Message(replay), "INVALID_ID_TOKEN");
  // Another token of the same subject signs in the same user.
  nlohmann::json claims = Claims();
  claims["iat"] = claims["iat"].get<std::int64_t>() - 1;
  const auto second =
      lapdash::testing::SignInWithIdp(Host(), Port(), SignWithProviderKey(claims), "n-1");
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_EQ(second.uid, first.uid);
}

TEST_P(AuthRoutes, BadBodiesAreRefusedWithOneError) {
  httplib::Client client(Host(), Port());
  struct Case {
    const char* path;
    std::string body;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"/auth/v1/signInWithIdp", "not json", "INVALID_JSON"},
      {"/auth/v1/signInWithIdp", "[1,2]", "INVALID_JSON"},
      {"/auth/v1/signInWithIdp", "{\"idToken\": 5, \"nonce\": \"n\"}", "MISSING_ID_TOKEN"},
      {"/auth/v1/token", "{\"grant_type\":\"password\"}", "INVALID_GRANT_TYPE"},
      {"/auth/v1/token", "{\"grant_type\":\"refresh_token\"}", "MISSING_REFRESH_TOKEN"},
      {"/auth/v1/token", "{\"grant_type\":\"refresh_token\",\"refresh_token\":\"made-up\"}",
       "INVALID_REFRESH_TOKEN"},
      {"/auth/v1/signOut", "{}", "MISSING_REFRESH_TOKEN"},
      {"/auth/v1/signOut", "\"\xff\"", "INVALID_JSON"},
  };
  for (const auto& c : cases) {
    const auto answer = client.Post(c.path, c.body, "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400) << c.path << " " << c.body;
    EXPECT_EQ(Json(answer->body)["error"]["message"], c.message) << c.path << " " << c.body;
  }
}

StepAnswer Refresh(const std::string& host, int port, const std::string& token) {
  return lapdash::testing::PostJson(
      host, port, "/auth/v1/token",
      nlohmann::json{{"grant_type", "refresh_token"}, {"refresh_token", token}}.dump());
}

TEST_P(AuthRoutes, RefreshGivesAWorkingTokenAndRotatesAndAReusedTokenEndsTheFamily) {
  const auto signedIn = lapdash::testing::SignIn(Host(), Port(), "Eve", "eve@example.com");
  ASSERT_TRUE(signedIn.ok) << signedIn.error;
  const StepAnswer first = Refresh(Host(), Port(), signedIn.refreshToken);
  ASSERT_EQ(first.status, 200) << first.body;
  const auto body = Json(first.body);
  EXPECT_EQ(body["user_id"], signedIn.uid);
  EXPECT_EQ(body["expires_in"], "3600");
  EXPECT_EQ(SessionUser(body["id_token"]), signedIn.uid);
  const std::string next = body["refresh_token"];
  EXPECT_NE(next, signedIn.refreshToken);

  // The old token is spent; using it again also ends the one that replaced it.
  EXPECT_EQ(Message(Refresh(Host(), Port(), signedIn.refreshToken)), "INVALID_REFRESH_TOKEN");
  EXPECT_EQ(Message(Refresh(Host(), Port(), next)), "INVALID_REFRESH_TOKEN");
  // Another sign-in's tokens are not touched.
  const auto other = lapdash::testing::SignIn(Host(), Port(), "Eve", "eve@example.com");
  ASSERT_TRUE(other.ok) << other.error;
  EXPECT_EQ(Refresh(Host(), Port(), other.refreshToken).status, 200);
}

TEST_P(AuthRoutes, SignOutRevokesTheRefreshTokenAndAnswersTheSameForUnknownOnes) {
  const auto signedIn = lapdash::testing::SignIn(Host(), Port(), "Fay", "fay@example.com");
  ASSERT_TRUE(signedIn.ok) << signedIn.error;
  const StepAnswer out = Post("/auth/v1/signOut", {{"refreshToken", signedIn.refreshToken}});
  EXPECT_EQ(out.status, 200);
  EXPECT_EQ(Json(out.body), nlohmann::json::object());
  EXPECT_EQ(Message(Refresh(Host(), Port(), signedIn.refreshToken)), "INVALID_REFRESH_TOKEN");
  const StepAnswer unknown = Post("/auth/v1/signOut", {{"refreshToken", "never-issued"}});
  EXPECT_EQ(unknown.status, out.status);
  EXPECT_EQ(unknown.body, out.body);
}

TEST_P(AuthRoutes, ARestartKeepsAccountsUsersAndRefreshTokensButNoSecretIsStoredPlain) {
  const auto signedIn = lapdash::testing::SignIn(Host(), Port(), "Gus", "gus@example.com");
  ASSERT_TRUE(signedIn.ok) << signedIn.error;
  ASSERT_EQ(server_->Stop(), 0);
  if (store_.IsPostgres()) {
    for (const char* table : {"accounts", "users", "refresh_tokens"}) {
      const std::string rows = store_.TableText(table);
      EXPECT_FALSE(rows.empty()) << table << " is not the store used";
      EXPECT_EQ(rows.find(signedIn.refreshToken), std::string::npos) << table;
    }
  } else {
    for (const char* file : {"accounts.sqlite", "users.sqlite", "users.sqlite-wal"}) {
      std::ifstream in(Data() / "auth" / file, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), {});
      EXPECT_EQ(bytes.find(signedIn.refreshToken), std::string::npos) << file;
    }
  }
  StartServer({});
  const StepAnswer refreshed = Refresh(Host(), Port(), signedIn.refreshToken);
  ASSERT_EQ(refreshed.status, 200) << refreshed.body;
  EXPECT_EQ(Json(refreshed.body)["user_id"], signedIn.uid);
  EXPECT_EQ(SessionUser(Json(refreshed.body)["id_token"]), signedIn.uid);
  // The account is still listed and signs in as the same user.
  const auto page =
      lapdash::testing::GetAuthorize(Host(), Port(), lapdash::testing::MakeAuthorizeRequest());
  EXPECT_NE(page.body.find("gus@example.com"), std::string::npos);
  const auto again = lapdash::testing::SignIn(Host(), Port(), "Gus", "gus@example.com");
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(again.uid, signedIn.uid);
}

INSTANTIATE_TEST_SUITE_P(Stores, AuthRoutes, lapdash::testing::kEveryStore,
                         lapdash::testing::StoreKindName);

}  // namespace
}  // namespace lapdash::server::auth
