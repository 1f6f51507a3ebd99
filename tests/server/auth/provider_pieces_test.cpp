// The provider's readers of outside input and its short-lived store, in process.
#include <gtest/gtest.h>

#include "server/auth/account_fields.h"
#include "server/auth/authorization_store.h"
#include "server/auth/form.h"
#include "server/auth/pkce.h"
#include "server/auth/redirect_uri.h"

namespace lapdash::server::auth {
namespace {

// Every case gets fresh outputs, so a result cannot leak from one case into the next. A refusal
// has to do two things: leave no fields behind and give an error text.
TEST(FormParsing, ReadsFieldsAndRefusesMalformedOrRepeatedOnes) {
  struct Case {
    std::string text;
    bool ok;
    FormFields expected;
  };
  // In the third case %41, %2b and %3D decode to A, + and =, with hex digits of either case, and
  // the empty piece between the two & signs is skipped. A NUL is legal in a name, so that expected
  // string needs its explicit length of 3.
  const std::vector<Case> cases = {
      {"", true, {}},
      {"a=1&b=two+words", true, {{"a", "1"}, {"b", "two words"}}},
      {"a=%41%2b%3D&&b=", true, {{"a", "A+="}, {"b", ""}}},
      {"flag", true, {{"flag", ""}}},
      {"x=%zz", false, {}},
      {"x=%4", false, {}},
      {"x=%", false, {}},
      {"=value", false, {}},
      {"a=1&a=2", false, {}},
      {"a%00b=1", true, {{std::string("a\0b", 3), "1"}}},
  };
  for (const auto& c : cases) {
    FormFields fields;
    std::string error;
    EXPECT_EQ(ParseForm(c.text, fields, error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(fields, c.expected) << c.text;
    } else {
      EXPECT_TRUE(fields.empty() && !error.empty()) << c.text;
    }
  }
  // The names k0 to k32 all differ and each field is well formed, so it is their number, 33, that
  // must be refused.
  std::string many;
  for (int i = 0; i < 33; ++i)
    many += "k" + std::to_string(i) + "=v&";
  FormFields fields;
  std::string error;
  EXPECT_FALSE(ParseForm(many, fields, error));
  // What FormText writes reads back the same, whatever the bytes.
  const std::string odd = "a b&c=d%e+f\xff\n";
  // The same fields variable served the refused parse above, so this also needs ParseForm to leave
  // only the new fields in it.
  ASSERT_TRUE(ParseForm(FormText({{"k", odd}, {odd, "v"}}), fields, error)) << error;
  EXPECT_EQ(fields, (FormFields{{"k", odd}, {odd, "v"}}));
}

TEST(LoopbackRedirects, OnlyHttpLoopbackAddressesWithoutUserInfoOrFragment) {
  // The port may be missing, but a colon must be followed by a number, with 65535 the highest
  // accepted here. The host has to match as a whole, and the scheme in lower case. The last
  // address is 3022 characters long and fails on length alone.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"http://127.0.0.1:5000/callback", true},
      {"http://[::1]:5000/", true},
      {"http://localhost:65535", true},
      {"http://127.0.0.1/cb", true},
      {"http://127.0.0.1:5000/cb?x=1", true},
      {"https://127.0.0.1:5000/cb", false},
      {"http://127.0.0.2:5000/cb", false},
      {"http://localhost.evil.example:5000/", false},
      {"http://user@localhost:5000/", false},
      {"http://localhost:5000/cb#frag", false},
      {"http://localhost:/cb", false},
      {"http://localhost:99999/cb", false},
      {"http://localhost:-1/cb", false},
      {"http://[::1/cb", false},
      {"http://[::2]:5000/", false},
      {"http://localhost:5000/a b", false},
      {"http://localhost:5000/\r\nSet-Cookie:x", false},
      {"HTTP://localhost:5000/", false},
      {"http://localhost:5000/" + std::string(3000, 'a'), false},
  };
  for (const auto& [uri, ok] : cases) {
    std::string why;
    EXPECT_EQ(IsLoopbackRedirect(uri, why), ok) << uri;
    // The reason is empty exactly when the address is accepted.
    EXPECT_EQ(why.empty(), ok) << uri;
  }
  // The first parameter is joined with ?, and with & when the address already has a query.
  EXPECT_EQ(WithQuery("http://localhost:1/cb", "code=x"), "http://localhost:1/cb?code=x");
  EXPECT_EQ(WithQuery("http://localhost:1/cb?a=1", "code=x"), "http://localhost:1/cb?a=1&code=x");
}

TEST(Pkce, S256OfTheVerifierMatchesAndNothingElse) {
  // The example pair of the PKCE standard.
  const std::string verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
  // A SHA-256 hash is 32 bytes, which is 43 characters of base64url without padding.
  const std::string challenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
  EXPECT_EQ(S256Challenge(verifier), challenge);
  EXPECT_TRUE(IsCodeChallenge(challenge));
  EXPECT_TRUE(VerifierMatches(verifier, challenge));
  EXPECT_FALSE(VerifierMatches(verifier + "x", challenge));
  // The challenge is itself a well-formed verifier of 43 characters, so only hashing it can tell
  // that it is the wrong one.
  EXPECT_FALSE(VerifierMatches(challenge, challenge));
  // A verifier has 43 to 128 characters. Both ends are tried from each side, and the one ending in
  // + has a good length, so its alphabet is what fails.
  EXPECT_FALSE(IsCodeVerifier(std::string(42, 'a')));
  EXPECT_TRUE(IsCodeVerifier(std::string(43, 'a')));
  EXPECT_TRUE(IsCodeVerifier(std::string(128, '~')));
  EXPECT_FALSE(IsCodeVerifier(std::string(129, 'a')));
  EXPECT_FALSE(IsCodeVerifier(std::string(42, 'a') + "+"));
  EXPECT_FALSE(IsCodeChallenge(challenge.substr(0, 42)));
  // 43 characters carry 258 bits for a 256-bit hash, so the last two bits must be zero. M is 12
  // (001100) and passes; 9 is 61 (111101) and does not.
  EXPECT_FALSE(IsCodeChallenge(challenge.substr(0, 42) + "9"));  // spare bits set
}

TEST(AccountFields, NamesAndAddressesAreCheckedBeforeTheyAreStored) {
  // Outer spaces are trimmed and inner ones kept. The name that comes out, not the text that went
  // in, is the one to store.
  const std::vector<std::pair<std::string, std::string>> goodNames = {
      {"Ada", "Ada"},
      {"  Ada Runner ", "Ada Runner"},
      {"Zoë 🏃", "Zoë 🏃"},
      {std::string(64, 'x'), std::string(64, 'x')}};
  for (const auto& [text, expected] : goodNames) {
    std::string name;
    std::string why;
    EXPECT_TRUE(CheckAccountName(text, name, why)) << text;
    EXPECT_EQ(name, expected);
  }
  // Besides empty, blank and overlong names, these are control characters (newline, DEL, and
  // U+0085 in two bytes) and broken UTF-8: an overlong form of the slash, a surrogate and a stray
  // 0xff.
  for (const std::string& text :
       {std::string(), std::string("   "), std::string(65, 'x'), std::string("a\nb"),
        std::string("a\x7f"), std::string("\xc2\x85"), std::string("\xc0\xaf"),
        std::string("\xed\xa0\x80"), std::string("a\xff")}) {
    std::string name;
    std::string why;
    EXPECT_FALSE(CheckAccountName(text, name, why)) << text;
  }
  // Both the part before the @ and the domain come out in lower case, so one address has one
  // spelling.
  const std::vector<std::pair<std::string, std::string>> goodEmails = {
      {"Ada@Example.COM", "ada@example.com"},
      {"a.b+c_d%e-f@mail.example.co", "a.b+c_d%e-f@mail.example.co"}};
  for (const auto& [text, expected] : goodEmails) {
    std::string email;
    std::string why;
    EXPECT_TRUE(CheckEmail(text, email, why)) << text;
    EXPECT_EQ(email, expected);
  }
  // The domain needs at least two labels. Unlike a name, an address is not trimmed: a trailing
  // space refuses it.
  for (const char* text :
       {"", "a", "a@b", "@example.com", "a@@example.com", ".a@example.com", "a.@example.com",
        "a..b@example.com", "a@-example.com", "a@example-.com", "a@example..com", "a b@example.com",
        "a@example.com ", "\"a\"@example.com", "a@exämple.com", "<a>@example.com"}) {
    std::string email;
    std::string why;
    EXPECT_FALSE(CheckEmail(text, email, why)) << text;
  }
  // At most 254 characters in all.
  const std::string domain =
      std::string(60, 'b') + "." + std::string(60, 'c') + "." + std::string(60, 'd') + ".ee.com";
  std::string email;
  std::string why;
  // The domain has 189 characters, so 64 + 1 + 189 is exactly 254. The extra e below makes 255
  // while its label grows only to 61, so the total is what fails.
  EXPECT_TRUE(CheckEmail(std::string(64, 'a') + "@" + domain, email, why));
  EXPECT_FALSE(CheckEmail(std::string(64, 'a') + "@e" + domain, email, why));
}

TEST(AuthorizationStore, CodesAndRequestsAreSingleUseAndExpire) {
  // Requests live 600 seconds and codes 60. The time is an argument of each call, so expiry is
  // tested without waiting.
  AuthorizationStore store(600, 60);
  const AuthorizationRequest request{"lapdash-game", "http://127.0.0.1:1/cb", "s", "n", "c",
                                     "openid"};
  const std::int64_t now = 1'800'000'000;
  const auto id = store.AddRequest(request, now);
  ASSERT_TRUE(id);
  // The last second still counts. Finding a request does not use it up, and asking with a later
  // time must not drop it, since it is taken at now + 1 below.
  EXPECT_TRUE(store.FindRequest(*id, now + 600));
  EXPECT_FALSE(store.FindRequest(*id, now + 601));
  EXPECT_FALSE(store.FindRequest("other", now));
  ASSERT_TRUE(store.TakeRequest(*id, now + 1));
  EXPECT_FALSE(store.TakeRequest(*id, now + 1));

  const auto code = store.AddCode({request, "account-1"}, now);
  const auto late = store.AddCode({request, "account-1"}, now);
  ASSERT_TRUE(code && late);
  EXPECT_NE(*code, *late);
  // The late code is tried first, at now + 61. That must not remove the other code, which is still
  // good when redeemed at now + 60.
  EXPECT_FALSE(store.RedeemCode(*late, now + 61));
  const auto grant = store.RedeemCode(*code, now + 60);
  ASSERT_TRUE(grant);
  EXPECT_EQ(grant->accountId, "account-1");
  EXPECT_EQ(grant->request.redirectUri, request.redirectUri);
  EXPECT_FALSE(store.RedeemCode(*code, now + 60));
}

}  // namespace
}  // namespace lapdash::server::auth
