// The account sign-in's readers of outside input, in process: the browser's request to the
// loopback address, the provider's discovery document and token answers, ID token claims, and
// the stored sign-in file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/account/loopback_request.h"
#include "platform/account/oauth_text.h"
#include "platform/account/provider_answers.h"
#include "platform/account/stored_sign_in.h"
#include "support/temp_folder.h"

namespace lapdash {
namespace {

TEST(LoopbackRequest, ReadsTheRequestLineAndQueryAndRefusesWhatIsMalformed) {
  LoopbackRequest request;
  std::string error;
  // In the query, %2F decodes to a slash and + to a space, so a%2Fb+c must come back as "a/b c".
  ASSERT_TRUE(ParseLoopbackRequest(
      "GET /callback?code=a%2Fb+c&state=S1&iss=http%3A%2F%2Fh%2Foidc HTTP/1.1\r\nHost: "
      "127.0.0.1:5\r\nUser-Agent: x\r\n\r\n",
      request, error))
      << error;
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.path, "/callback");
  EXPECT_EQ(request.query,
            (QueryFields{{"code", "a/b c"}, {"state", "S1"}, {"iss", "http://h/oidc"}}));
  // Bare line feeds also end the request's head, and both POST and HTTP/1.0 are accepted. The same
  // request object is filled again, so its method and query must be the new ones.
  ASSERT_TRUE(
      ParseLoopbackRequest("POST /callback?error=access_denied HTTP/1.0\n\n", request, error));
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.query.at("error"), "access_denied");

  struct Case {
    const char* what;
    std::string head;
    const char* error;
  };
  // Each row breaks one rule and expects its own message. The long target of 9000 letters goes
  // past the 8192-byte limit by itself, although its shape is otherwise valid.
  const std::vector<Case> cases = {
      {"no request line", "GET /callback", "the request has no request line"},
      {"two words", "GET /callback\r\n\r\n", "the request line is not METHOD TARGET VERSION"},
      {"lower-case method", "get / HTTP/1.1\r\n\r\n",
       "the request's method is not in capital letters"},
      {"another protocol", "GET / SPDY/3\r\n\r\n", "the request is not HTTP/1.0 or HTTP/1.1"},
      {"absolute target", "GET http://x/ HTTP/1.1\r\n\r\n",
       "the request's target does not start with /"},
      {"repeated field", "GET /callback?code=SECRET1&code=SECRET2 HTTP/1.1\r\n\r\n",
       "the request's query is malformed (a field is given twice)"},
      {"bad escape", "GET /callback?code=SECRET%zz HTTP/1.1\r\n\r\n",
       "the request's query is malformed (it holds a malformed %-escape)"},
      {"cut escape", "GET /callback?code=SECRET%2 HTTP/1.1\r\n\r\n",
       "the request's query is malformed (it holds a malformed %-escape)"},
      {"header without a name", "GET / HTTP/1.1\r\n: x\r\n\r\n",
       "a header line of the request has no name"},
      {"too long", "GET /?" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n",
       "the request is longer than 8192 bytes"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ParseLoopbackRequest(c.head, request, error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    // The rows that carry SECRET in their query check that the message names what is malformed
    // without quoting the query's values.
    EXPECT_EQ(error.find("SECRET"), std::string::npos) << c.what;
  }
  // One line end after the last header is not enough: the head is complete only at an empty line,
  // and until then there is no end to report.
  EXPECT_EQ(LoopbackHeadEnd("GET / HTTP/1.1\r\nHost: x\r\n"), std::string::npos);
  // The result is the offset of the first byte after the empty line: 14 characters of request line
  // plus two CR LF pairs make 18, where "body" starts.
  EXPECT_EQ(LoopbackHeadEnd("GET / HTTP/1.1\r\n\r\nbody"), 18u);
}

TEST(OAuthText, ThePkceChallengeAndTheSecretsAreAsTheProviderExpects) {
  // The example of the PKCE standard.
  EXPECT_EQ(S256Challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  const std::string verifier = RandomUrlToken(32);
  // 32 random bytes are 256 bits. At six bits a character that takes 43 characters, with no
  // padding at the end.
  EXPECT_EQ(verifier.size(), 43u);
  EXPECT_EQ(verifier.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  EXPECT_NE(RandomUrlToken(16), RandomUrlToken(16));
  // A space is written as %20, not as +, and the colons and slashes of the address are escaped
  // too, so the address stays one value inside the form text.
  EXPECT_EQ(FormText({{"redirect_uri", "http://127.0.0.1:5/cb"}, {"scope", "openid email"}}),
            "redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2Fcb&scope=openid%20email");
  // Unpadded input is accepted: ten characters carry 60 bits, which hold the seven bytes of the
  // JSON text and four spare bits.
  EXPECT_EQ(DecodeBase64Url("eyJhIjoxfQ"), std::optional<std::string>("{\"a\":1}"));
  // The asterisk is outside the base64url alphabet, so the whole text is refused; there is no
  // partial result.
  EXPECT_EQ(DecodeBase64Url("e*"), std::nullopt);
  // Five characters leave one over after a group of four. Its six bits cannot make a byte, so no
  // valid encoding has this length.
  EXPECT_EQ(DecodeBase64Url("eyJhI"), std::nullopt);
}

TEST(ProviderAnswers, TheDiscoveryDocumentMustNameThisProviderAndSafeEndpoints) {
  const std::string issuer = "https://accounts.example.org";
  // Builds a discovery document that passes and lays the row's changes over it, so that a refusal
  // can only come from the changed field. An empty argument arrives as JSON null, which update
  // would reject, hence the check for an object. A field changed to null stays in the document
  // with the value null; it is not removed.
  const auto document = [&](nlohmann::json changes) {
    nlohmann::json d = {{"issuer", issuer},
                        {"authorization_endpoint", issuer + "/o/auth"},
                        {"token_endpoint", "https://oauth.example.org/token"},
                        {"response_types_supported", {"code", "token"}},
                        {"code_challenge_methods_supported", {"plain", "S256"}}};
    if (changes.is_object()) d.update(changes);
    return d.dump();
  };
  ProviderEndpoints endpoints;
  std::string error;
  ASSERT_TRUE(ParseDiscovery(document({}), issuer, endpoints, error)) << error;
  EXPECT_EQ(endpoints.authorizationEndpoint, issuer + "/o/auth");
  EXPECT_EQ(endpoints.tokenEndpoint, "https://oauth.example.org/token");
  // http is good on this machine only.
  ASSERT_TRUE(ParseDiscovery(document({{"issuer", "http://127.0.0.1:9/oidc"},
                                       {"authorization_endpoint", "http://127.0.0.1:9/a"},
                                       {"token_endpoint", "http://localhost:9/t"}}),
                             "http://127.0.0.1:9/oidc", endpoints, error))
      << error;

  struct Case {
    const char* what;
    std::string text;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"not JSON", "{\"issuer\": ", ""},
      {"not an object", "[1]", "the provider's discovery document is not a JSON object"},
      {"another issuer", document({{"issuer", "https://evil.example"}}),
       "the provider's discovery document names another issuer (https://evil.example, not "
       "https://accounts.example.org)"},
      {"no token endpoint", document({{"token_endpoint", nullptr}}),
       "the provider's discovery document has no token_endpoint"},
      {"plain http far away", document({{"token_endpoint", "http://oauth.example.org/token"}}),
       "the provider's token_endpoint is not an https:// address (http:// only on this machine)"},
      {"a loopback look-alike",
       document({{"token_endpoint", "http://127.0.0.1.example.org:8080/token"}}),
       "the provider's token_endpoint is not an https:// address (http:// only on this machine)"},
      {"a loopback look-alike of localhost",
       document({{"authorization_endpoint", "http://localhost.example.org/auth"}}),
       "the provider's authorization_endpoint is not an https:// address (http:// only on this "
       "machine)"},
      {"five numbers", document({{"token_endpoint", "http://127.0.0.1.5/token"}}),
       "the provider's token_endpoint is not an https:// address (http:// only on this machine)"},
      {"a capital scheme", document({{"token_endpoint", "HTTP://127.0.0.1/token"}}),
       "the provider's token_endpoint is not an https:// address (http:// only on this machine)"},
      {"not an address", document({{"authorization_endpoint", "/o/auth"}}),
       "the provider's authorization_endpoint is not an address (it does not start with http:// "
       "or https://)"},
      {"no S256", document({{"code_challenge_methods_supported", {"plain"}}}),
       "the provider does not offer the code flow with S256 PKCE"},
      {"no code flow", document({{"response_types_supported", {"token"}}}),
       "the provider does not offer the code flow with S256 PKCE"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ParseDiscovery(c.text, issuer, endpoints, error)) << c.what;
    // An empty expected text means that the wording is not compared, as in the row with broken
    // JSON; the check below still demands some message.
    if (*c.error) {
      EXPECT_EQ(error, c.error) << c.what;
    }
    EXPECT_FALSE(error.empty()) << c.what;
    // The object still holds the loopback endpoints of the last success when the loop starts, so
    // this shows that a failed parse clears the token endpoint instead of leaving an old one to be
    // used.
    EXPECT_TRUE(endpoints.tokenEndpoint.empty()) << c.what;
  }
}

TEST(ProviderAnswers, TokenAnswersAreTokensOrAnOAuthErrorAndNothingElse) {
  TokenAnswer answer;
  std::string why;
  ASSERT_TRUE(ParseTokenAnswer(200, R"({"id_token":"a.b.c","refresh_token":"R1"})", answer, why));
  EXPECT_EQ(answer.idToken, "a.b.c");
  EXPECT_EQ(answer.refreshToken, "R1");
  ASSERT_TRUE(ParseTokenAnswer(200, R"({"id_token":"a.b.c","expires_in":3599})", answer, why));
  // The answer object held R1 from the call before. An answer without a refresh token must empty
  // that field, or the caller would take the old token for a new one.
  EXPECT_EQ(answer.refreshToken, "");
  // A refusal by the provider is still a successful parse: the function returns true and the
  // caller has to look at the error field to tell it from tokens.
  ASSERT_TRUE(
      ParseTokenAnswer(400, R"({"error":"invalid_grant","error_description":"x"})", answer, why));
  EXPECT_EQ(answer.error, "invalid_grant");
  struct Case {
    int status;
    std::string body;
    const char* why;
  };
  // False is kept for answers that are neither tokens nor a readable refusal. A proper error code
  // does not help a status 500, and a refresh_token of the wrong type spoils an answer whose ID
  // token is fine.
  const std::vector<Case> cases = {
      {200, "SECRET", "the token endpoint's answer (status 200) is not a JSON object"},
      {200, R"({"access_token":"SECRET"})",
       "the token endpoint's answer (status 200) holds no ID token"},
      {200, R"({"id_token":"a.b.c","refresh_token":7})",
       "the token endpoint's answer (status 200) holds a refresh_token that is not a token"},
      {400, R"({"error":"SECRET stuff"})",
       "the token endpoint's answer (status 400) holds no OAuth error code"},
      {500, R"({"error":"server_error"})",
       "the token endpoint's answer (status 500) is neither tokens nor a refusal"},
      {302, "", "the token endpoint's answer (status 302) is not a JSON object"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ParseTokenAnswer(c.status, c.body, answer, why)) << c.body;
    // The exact comparison also proves that the message gives the status but not the body, which
    // in several rows contains SECRET.
    EXPECT_EQ(why, c.why) << c.body;
  }
}

// Wraps a payload as the middle part of a three-part token. The first and last parts are fixed
// texts that do not depend on the payload, so tests built on this exercise the reading and
// checking of claims, not a signature.
std::string Jwt(const nlohmann::json& payload) {
  const std::string text = payload.dump();
  // base64url by hand through the decoder's inverse: encode with the standard alphabet.
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 3) {
    // Three bytes are packed into 24 bits and written as four characters of six bits. Missing
    // bytes at the end count as zero bits, and their characters are left out instead of padded:
    // one byte left over gives two characters, two bytes give three. A seven-byte payload
    // therefore becomes 4 + 4 + 2 = 10 characters.
    unsigned v = static_cast<unsigned char>(text[i]) << 16;
    if (i + 1 < text.size()) v |= static_cast<unsigned char>(text[i + 1]) << 8;
    if (i + 2 < text.size()) v |= static_cast<unsigned char>(text[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    if (i + 1 < text.size()) out += kAlphabet[(v >> 6) & 63];
    if (i + 2 < text.size()) out += kAlphabet[v & 63];
  }
  return "eyJhbGciOiJSUzI1NiJ9." + out + ".c2ln";
}

TEST(ProviderAnswers, IdTokenClaimsMustFitThisSignIn) {
  // The time is passed in as an argument, so expiry is checked against this fixed moment and the
  // result does not depend on when the test runs.
  const std::int64_t now = 1'800'000'000;
  const nlohmann::json good = {
      {"iss", "https://p.example"}, {"sub", "u1"},   {"aud", "game"},   {"nonce", "N1"},
      {"email", "a@example.org"},   {"name", "Ada"}, {"exp", now + 300}};
  IdTokenClaims claims;
  std::string error;
  ASSERT_TRUE(ReadIdTokenClaims(Jwt(good), claims, error)) << error;
  EXPECT_EQ(claims.email, "a@example.org");
  EXPECT_EQ(claims.name, "Ada");
  EXPECT_TRUE(CheckIdTokenClaims(claims, "https://p.example", "game", "N1", false, now, error))
      << error;
  struct Case {
    const char* what;
    nlohmann::json changes;
    bool allowMissingNonce;
    const char* error;
  };
  // The flag only excuses an absent nonce. A nonce that is present but different is refused with
  // the flag set as well, as the last row shows.
  const std::vector<Case> cases = {
      {"another issuer",
       {{"iss", "https://q.example"}},
       false,
       "the ID token comes from another issuer"},
      {"another audience", {{"aud", "other"}}, false, "the ID token is not for this client"},
      {"several audiences without azp",
       {{"aud", {"game", "other"}}},
       false,
       "the ID token is not for this client"},
      {"expired", {{"exp", now - 61}}, false, "the ID token has expired"},
      {"wrong nonce", {{"nonce", "N2"}}, false, "the ID token's nonce is not this sign-in's"},
      {"no nonce", {{"nonce", nullptr}}, false, "the ID token's nonce is not this sign-in's"},
      {"wrong nonce even when it may be missing",
       {{"nonce", "N2"}},
       true,
       "the ID token's nonce is not this sign-in's"},
  };
  for (const auto& c : cases) {
    nlohmann::json payload = good;
    payload.update(c.changes);
    // The update can only set the nonce to null. Erasing it afterwards makes the token really lack
    // the claim, which is what the row is about.
    if (payload["nonce"].is_null()) payload.erase("nonce");
    // Reading must succeed for these tokens: they are well formed, and only the comparison with
    // this sign-in's issuer, client, nonce and time turns them down.
    ASSERT_TRUE(ReadIdTokenClaims(Jwt(payload), claims, error)) << c.what << error;
    EXPECT_FALSE(CheckIdTokenClaims(claims, "https://p.example", "game", "N1", c.allowMissingNonce,
                                    now, error))
        << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  // A list of audiences is accepted when azp names this client. The same kind of list without azp
  // is refused in the table above.
  nlohmann::json several = good;
  several["aud"] = {"other", "game"};
  several["azp"] = "game";
  ASSERT_TRUE(ReadIdTokenClaims(Jwt(several), claims, error));
  EXPECT_TRUE(CheckIdTokenClaims(claims, "https://p.example", "game", "N1", false, now, error));
  // A token without a nonce passes once the caller allows it, with the other claims still checked.
  nlohmann::json refreshed = good;
  refreshed.erase("nonce");
  ASSERT_TRUE(ReadIdTokenClaims(Jwt(refreshed), claims, error));
  EXPECT_TRUE(CheckIdTokenClaims(claims, "https://p.example", "game", "N1", true, now, error));

  // These fail already at reading: too few or too many parts, a middle part that is not base64url,
  // a payload of the wrong kind, and two complete tokens that lack exp and iss respectively.
  for (const std::string& bad :
       {std::string("a.b"), std::string("a.b.c.d"), std::string("a.!!.c"),
        std::string("a.") + "WzFd" + ".c", Jwt({{"iss", "x"}, {"sub", "u"}, {"aud", "g"}}),
        Jwt({{"sub", "u"}, {"aud", "g"}, {"exp", 5}})}) {
    EXPECT_FALSE(ReadIdTokenClaims(bad, claims, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

TEST(StoredSignIn, IsWrittenForTheOwnerAloneAndReadBackStrictly) {
  testing::TempFolder folder("stored");
  const std::string path = folder.Dir() + "/state/lapdash/sign-in.json";
  const StoredSignIn stored{"http://127.0.0.1:5/oidc", "game", "REFRESH-SECRET", "N1"};
  std::string error;
  // The state folders do not exist yet, so writing has to create them as well as the file. The
  // modes checked below are those the writer set.
  ASSERT_TRUE(WriteStoredSignIn(path, stored, error)) << error;
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file-type bits of st_mode and leaves the permission bits.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((folder.Dir() + "/state/lapdash").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  StoredSignIn read;
  bool found = false;
  ASSERT_TRUE(ReadStoredSignIn(path, read, found, error)) << error;
  EXPECT_TRUE(found);
  EXPECT_EQ(read.refreshToken, "REFRESH-SECRET");
  EXPECT_EQ(read.nonce, "N1");
  EXPECT_EQ(read.issuer, stored.issuer);
  // A rewrite replaces it whole and leaves no temporary beside it.
  ASSERT_TRUE(WriteStoredSignIn(path, {stored.issuer, "game", "NEXT", "N1"}, error));
  ASSERT_TRUE(ReadStoredSignIn(path, read, found, error));
  EXPECT_EQ(read.refreshToken, "NEXT");
  // The distance between the two iterators is the number of entries in the folder, so 1 means the
  // sign-in file alone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path() / "state/lapdash"),
                          std::filesystem::directory_iterator()),
            1);

  // With 0644 the group and others may read the file. The reader then refuses it although its
  // content is valid, and empties the result, which still held NEXT from the read before.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  EXPECT_FALSE(ReadStoredSignIn(path, read, found, error));
  EXPECT_EQ(error,
            path + ": the stored sign-in may be read by others than its owner; it is not used");
  EXPECT_TRUE(read.refreshToken.empty());

  for (const std::string& text :
       {std::string("{\"issuer\": \"x\", \"refreshToken\": \"SECRET\""),
        std::string("{\"issuer\": \"x\", \"clientId\": \"g\", \"refreshToken\": 5}"),
        std::string("[\"SECRET\"]")}) {
    const std::string bad = folder.Write("bad.json", text);
    // The mode is narrowed first because a file readable by others is refused for that reason, and
    // the content under test would never be judged.
    ASSERT_EQ(::chmod(bad.c_str(), 0600), 0);
    EXPECT_FALSE(ReadStoredSignIn(bad, read, found, error)) << text;
    EXPECT_EQ(error, bad +
                         ": the stored sign-in is not a JSON object with the strings issuer, "
                         "clientId and refreshToken")
        << text;
  }
  // The file still has mode 0644 here: one that the reader refuses can nevertheless be forgotten.
  ASSERT_TRUE(ForgetStoredSignIn(path, error));
  ASSERT_TRUE(ReadStoredSignIn(path, read, found, error));
  // A missing file is a successful read with found set to false, so callers must test both the
  // return value and found.
  EXPECT_FALSE(found);
  EXPECT_TRUE(ForgetStoredSignIn(path, error)) << "a missing file is no error";
}

}  // namespace
}  // namespace lapdash
