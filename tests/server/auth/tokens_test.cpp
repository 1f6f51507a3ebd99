// The key ring and the session tokens in process: what verifies and what never may.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/auth/jwks_keys.h"
#include "server/auth/key_ring.h"
#include "server/auth/provider_keys.h"
#include "server/auth/session_token.h"
#include "server/core/secret.h"
#include "support/temp_folder.h"

namespace lapdash::server::auth {
namespace {

std::unique_ptr<KeyRing> OpenRing(const std::filesystem::path& folder) {
  std::string error;
  auto ring = KeyRing::Open(folder, error);
  EXPECT_TRUE(ring) << error;
  return ring;
}

// Cuts out one dot-separated part, counted from 0. For the last part find answers npos, and substr
// clamps the huge count to the end of the text. The index must not exceed the number of dots: npos
// + 1 wraps to 0, so the search would start over at the first part.
std::string Part(const std::string& token, int index) {
  std::size_t start = 0;
  for (int i = 0; i < index; ++i)
    start = token.find('.', start) + 1;
  return token.substr(start, token.find('.', start) - start);
}

TEST(SessionTokens, OnlyAGoodTokenOfThisRingNamesItsUser) {
  lapdash::testing::TempFolder folder("auth_tokens");
  auto ring = OpenRing(folder.Path() / "session");
  auto other = OpenRing(folder.Path() / "other");
  // Minting and checking both take the time as an argument, so a fixed one will do: with 3600
  // seconds of life the token ends at 1'800'003'600, whatever the real clock says.
  const std::int64_t now = 1'800'000'000;
  const SessionClaims user{"uid-1", "Ada", "ada@example.com"};
  const std::string good = MintSessionToken(*ring, user, "lapdash-game", now, 3600);
  const std::string header = Part(good, 0);
  // The real key id goes into the headers with a forged alg, so a refusal there cannot come from a
  // key the ring does not know.
  const std::string kid = nlohmann::json::parse([&] {
    std::string text;
    Base64UrlDecode(header, text);
    return text;
  }())["kid"];
  // Puts a new header before the good claims. A signature taken from the good token was made over
  // the old header, so it does not cover the new one.
  const auto withHeader = [&](const nlohmann::json& h, const std::string& signature) {
    return Base64UrlEncode(h.dump()) + "." + Part(good, 1) + "." + signature;
  };
  nlohmann::json edited = nlohmann::json::parse([&] {
    std::string text;
    Base64UrlDecode(Part(good, 1), text);
    return text;
  }());
  edited["sub"] = "uid-2";

  struct Case {
    const char* what;
    std::string token;
    std::string clientId;
    std::int64_t at;
  };
  // The expired case asks at exactly now + 3600, the first second refused; the check after the
  // loop takes now + 3599, the last one accepted.
  const std::vector<Case> cases = {
      {"expired", good, "lapdash-game", now + 3600},
      {"another client", good, "other-game", now},
      {"claims edited", header + "." + Base64UrlEncode(edited.dump()) + "." + Part(good, 2),
       "lapdash-game", now},
      {"another ring", MintSessionToken(*other, user, "lapdash-game", now, 3600), "lapdash-game",
       now},
      {"alg none", withHeader({{"alg", "none"}, {"kid", kid}}, ""), "lapdash-game", now},
      {"HS256", withHeader({{"alg", "HS256"}, {"kid", kid}}, Part(good, 2)), "lapdash-game", now},
      {"alg not a string", withHeader({{"alg", 256}, {"kid", kid}}, Part(good, 2)), "lapdash-game",
       now},
      {"kid not a string", withHeader({{"alg", "RS256"}, {"kid", 7}}, Part(good, 2)),
       "lapdash-game", now},
      {"no signature", header + "." + Part(good, 1) + ".", "lapdash-game", now},
      {"four parts", good + ".x", "lapdash-game", now},
      {"not base64url", "a*b.c.d", "lapdash-game", now},
      {"too long", std::string(9000, 'a') + ".b.c", "lapdash-game", now},
  };
  for (const auto& c : cases) {
    std::string uid;
    std::string why;
    EXPECT_FALSE(CheckSessionToken(*ring, c.token, c.clientId, c.at, uid, why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
    // The reason must not quote the token, or a credential could end up wherever reasons are
    // written. A token shorter than 20 characters, such as a*b.c.d, is searched for whole.
    EXPECT_EQ(why.find(c.token.substr(0, 20)), std::string::npos) << c.what;
  }
  std::string uid;
  std::string why;
  ASSERT_TRUE(CheckSessionToken(*ring, good, "lapdash-game", now + 3599, uid, why)) << why;
  EXPECT_EQ(uid, "uid-1");
  // Another process opening the same folder checks the same tokens.
  auto reopened = OpenRing(folder.Path() / "session");
  EXPECT_TRUE(CheckSessionToken(*reopened, good, "lapdash-game", now, uid, why)) << why;
}

// Made-up times passed to At drive the rotation, which comes once the current key is 3600 seconds
// old, so nothing has to wait. The first key signs the token in before, the second the one in
// after, and the steps check which of them still verify.
TEST(ProviderKeyRotation, ANewKeySignsAfterThePeriodAndThePreviousStillVerifies) {
  lapdash::testing::TempFolder folder("auth_tokens");
  std::string error;
  auto keys = ProviderKeys::Open(folder.Path() / "provider", 3600, error);
  ASSERT_TRUE(keys) << error;
  const std::int64_t made = keys->At(UnixNow()).CurrentKeyCreated();
  const std::string firstKid = keys->At(made).CurrentKeyId();
  const std::string before = keys->At(made + 3599).Sign({{"n", 1}});
  EXPECT_EQ(keys->At(made + 3599).CurrentKeyId(), firstKid);

  const KeyRing& rotated = keys->At(made + 3600);
  EXPECT_NE(rotated.CurrentKeyId(), firstKid);
  nlohmann::json claims;
  EXPECT_TRUE(rotated.Verify(before, claims, error)) << error;
  const auto jwks = nlohmann::json::parse(rotated.JwksJson());
  ASSERT_EQ(jwks["keys"].size(), 2u);
  EXPECT_EQ(jwks["keys"][0]["kid"], rotated.CurrentKeyId());
  EXPECT_EQ(jwks["keys"][1]["kid"], firstKid);
  const std::string after = rotated.Sign({{"n", 2}});

  // The new key's age counts from its file, so a reopened ring does not rotate again at once,
  // and one more rotation drops the first key.
  auto reopened = ProviderKeys::Open(folder.Path() / "provider", 3600, error);
  ASSERT_TRUE(reopened) << error;
  const KeyRing& same = reopened->At(UnixNow());
  EXPECT_EQ(same.CurrentKeyId(), rotated.CurrentKeyId());
  EXPECT_TRUE(same.Verify(before, claims, error)) << error;
  // At hands out a const ring, so the cast is what lets the test force a rotation before the key
  // is old enough. This makes a third key; the ring keeps the newest two, so the first key's token
  // fails and the second's still verifies.
  ASSERT_TRUE(const_cast<KeyRing&>(same).Rotate(error)) << error;
  EXPECT_FALSE(same.Verify(before, claims, error));
  EXPECT_TRUE(same.Verify(after, claims, error)) << error;
}

TEST(PublishedKeys, AJwksReadBackVerifiesTheRingsTokensAndNoOthers) {
  lapdash::testing::TempFolder folder("auth_tokens");
  auto ring = OpenRing(folder.Path() / "provider");
  auto other = OpenRing(folder.Path() / "other");
  std::string error;
  const std::string before = ring->Sign({{"n", 1}});
  ASSERT_TRUE(ring->Rotate(error)) << error;
  const std::string after = ring->Sign({{"n", 2}});
  auto keys = JwksKeys::Parse(ring->JwksJson(), error);
  ASSERT_TRUE(keys) << error;
  EXPECT_EQ(keys->Size(), 2u);
  nlohmann::json claims;
  EXPECT_TRUE(keys->Verify(before, claims, error)) << error;
  EXPECT_EQ(claims["n"], 1);
  EXPECT_TRUE(keys->Verify(after, claims, error)) << error;
  EXPECT_FALSE(keys->Verify(other->Sign({{"n", 3}}), claims, error));
  // Header and signature stay those of the token that says n is 2; only the claims now say 3, so
  // the signature no longer matches.
  const std::string edited =
      Part(after, 0) + "." + Base64UrlEncode(R"({"n":3})") + "." + Part(after, 2);
  EXPECT_FALSE(keys->Verify(edited, claims, error));

  // A set with other kinds of keys beside the RSA ones keeps the RSA ones.
  auto set = nlohmann::json::parse(ring->JwksJson());
  set["keys"].push_back({{"kty", "EC"}, {"kid", "ec"}, {"crv", "P-256"}});
  // The modulus here is a number where text belongs, so the set parses only if a key meant for
  // encryption is passed over instead of being checked like the others.
  set["keys"].push_back({{"kty", "RSA"}, {"kid", "enc"}, {"use", "enc"}, {"n", 1}});
  keys = JwksKeys::Parse(set.dump(), error);
  ASSERT_TRUE(keys) << error;
  EXPECT_EQ(keys->Size(), 2u);

  const auto first = nlohmann::json::parse(ring->JwksJson())["keys"][0];
  // Swaps one member of a good key and publishes that key alone, so the changed member is the only
  // cause of a refusal. A nullptr leaves the member in place as JSON null, which stands for a
  // missing one in the cases below.
  const auto withKey = [&](const char* name, const nlohmann::json& value) {
    nlohmann::json key = first;
    key[name] = value;
    return nlohmann::json{{"keys", {key}}}.dump();
  };
  const std::string small = Base64UrlEncode(std::string(128, '\x7f'));  // 1024 bits
  const std::vector<std::pair<const char*, std::string>> bad = {
      {"not JSON", "{"},
      {"no keys", "{}"},
      {"keys not a list", R"({"keys":{}})"},
      {"no RSA key", R"({"keys":[{"kty":"EC"}]})"},
      {"modulus not base64url", withKey("n", "a+b")},
      {"modulus too small", withKey("n", small)},
      {"exponent missing", withKey("e", nullptr)},
      {"no key id", withKey("kid", nullptr)},
      {"a key id twice", nlohmann::json{{"keys", {first, first}}}.dump()},
  };
  for (const auto& [what, text] : bad) {
    EXPECT_FALSE(JwksKeys::Parse(text, error)) << what;
    EXPECT_FALSE(error.empty()) << what;
  }
}

}  // namespace
}  // namespace lapdash::server::auth
