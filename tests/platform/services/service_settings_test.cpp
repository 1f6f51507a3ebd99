// The service settings: the defaults made from the backend's address, the settings file's
// good and bad forms, and the address check the file and `--backend` share.
#include "platform/services/service_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_folder.h"

namespace lapdash::testing {
namespace {

TEST(ServiceSettingsTest, EveryAddressDefaultsToTheBackendsAndTheFileOverridesEach) {
  const ServiceSettings online = ResolveServiceSettings({}, "http://127.0.0.1:4000/");
  EXPECT_EQ(online.backendUrl, "http://127.0.0.1:4000");
  EXPECT_EQ(online.worldTimeUrl, "http://127.0.0.1:4000");
  EXPECT_EQ(online.reachabilityUrl, "http://127.0.0.1:4000/");
  EXPECT_EQ(online.databaseUrl, "http://127.0.0.1:4000");
  EXPECT_EQ(online.authUrl, "http://127.0.0.1:4000/auth/v1");
  EXPECT_EQ(online.signInProviderUrl, "http://127.0.0.1:4000/oidc");
  EXPECT_EQ(online.adServerUrl, "http://127.0.0.1:4000/ads/v1");
  EXPECT_EQ(online.storePageUrl, "http://127.0.0.1:4000/store");
  EXPECT_EQ(online.privacyPolicyUrl, "http://127.0.0.1:4000/privacy");
  EXPECT_EQ(online.oauthClientId, "lapdash-game");
  EXPECT_EQ(online.testRewardedAdUnit, "lapdash-pub-0000000000000000/1000000003")
      << "the advert server's fixed test unit";

  const ServiceSettingValues file = {{"authUrl", "https://auth.example.org/v2"},
                                     {"backendUrl", "https://ignored.example.org"},
                                     {"rewardedAdUnit", "unit-7"},
                                     {"oauthClientId", "another-client"}};
  const ServiceSettings mixed = ResolveServiceSettings(file, "http://127.0.0.1:4000");
  EXPECT_EQ(mixed.backendUrl, "http://127.0.0.1:4000") << "the start-up chooses the backend";
  EXPECT_EQ(mixed.authUrl, "https://auth.example.org/v2");
  EXPECT_EQ(mixed.databaseUrl, "http://127.0.0.1:4000");
  EXPECT_EQ(mixed.rewardedAdUnit, "unit-7");
  EXPECT_EQ(mixed.oauthClientId, "another-client");

  const ServiceSettings offline = ResolveServiceSettings(file, "");
  EXPECT_EQ(offline.backendUrl, "");
  EXPECT_EQ(offline.authUrl, "") << "offline, no address at all";
  EXPECT_EQ(offline.worldTimeUrl, "");
  EXPECT_EQ(offline.rewardedAdUnit, "unit-7") << "ids are kept";
}

TEST(ServiceSettingsTest, AddressesAreHttpOrHttpsWithAHost) {
  struct Case {
    std::string url;
    bool good;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080", true},
      {"https://example.org", true},
      {"HTTPS://Example.org/base/path/", true},
      {"http://[::1]:9000/x", true},
      {"http://localhost", true},
      {"ftp://example.org", false},
      {"example.org", false},
      {"http://", false},
      {"http:///path", false},
      {"http://:80", false},
      {"http://host:0", false},
      {"http://host:65536", false},
      {"http://host:8x", false},
      {"http://host:", false},
      {"http://user:secret@host", false},
      {"http://host/path?auth=x", false},
      {"http://host/#x", false},
      {"http://ho st", false},
      {"http://host/\n", false},
      {"http://[::1", false},
      {"http://[zz]", false},
      {"http://[::1]x", false},
      {"http://h\xc3\xa9.org", false},
      {"http://" + std::string(2100, 'a'), false},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(CheckServiceUrl(c.url, why), c.good) << c.url << ": " << why;
    if (!c.good) {
      EXPECT_FALSE(why.empty()) << c.url;
    }
  }
}

TEST(ServiceSettingsTest, GoodFilesSetWhatTheyName) {
  struct Case {
    const char* text;
    ServiceSettingValues expected;
  };
  const Case cases[] = {
      {"{}", {}},
      {" { \"backendUrl\": \"https://play.example.org/\" }\n",
       {{"backendUrl", "https://play.example.org/"}}},
      {R"({"worldTimeUrl": "http://time.example.org", "bannerAdUnit": "ca-app/123",
           "testBannerAdUnit": "t-1", "reachabilityUrl": "http://10.0.0.1:81/ping"})",
       {{"worldTimeUrl", "http://time.example.org"},
        {"bannerAdUnit", "ca-app/123"},
        {"testBannerAdUnit", "t-1"},
        {"reachabilityUrl", "http://10.0.0.1:81/ping"}}},
      {R"({"signInTimeoutSeconds": "3600"})", {{"signInTimeoutSeconds", "3600"}}},
  };
  for (const Case& c : cases) {
    ServiceSettingValues values;
    std::string error;
    EXPECT_TRUE(ParseServiceSettings("s.json", c.text, values, error)) << c.text << ": " << error;
    EXPECT_EQ(values, c.expected) << c.text;
  }
}

TEST(ServiceSettingsTest, BadFilesEndInOneLineNamingTheFileAndTheKey) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"Malformed", "{\"authUrl\": }",
       "s.json:1:13: malformed JSON: syntax error while parsing value - unexpected '}'; expected "
       "'[', '{', or a literal"},
      // The parser quotes the bad token, which may hold the very words its message goes on
      // with: only the token's end is kept, whatever it holds.
      {"ExpectedInsideToken",
       "{\"authUrl\": \"'; expected " + std::string(200, 'x') + "'; expected ']'\n\"}",
       "s.json:1:241: malformed JSON: syntax error while parsing value - invalid string: control "
       "character U+000A (LF) must be escaped to \\u000A or \\n; last read: '..." +
           std::string(17, 'x') + "'; expected ']'<U+000A>'"},
      {"NotAnObject", "[\"http://x\"]",
       "s.json: the settings must be a JSON object of strings (got [\"http://x\"])"},
      {"UnknownKey", R"({"backendURL": "http://x"})",
       "s.json: unknown setting \"backendURL\" (the settings are: backendUrl, worldTimeUrl, "
       "reachabilityUrl, databaseUrl, authUrl, signInProviderUrl, oauthClientId, adServerUrl, "
       "bannerAdUnit, interstitialAdUnit, rewardedAdUnit, testBannerAdUnit, "
       "testInterstitialAdUnit, testRewardedAdUnit, signInTimeoutSeconds, oauthClientSecret, "
       "storePageUrl, "
       "privacyPolicyUrl)"},
      {"NotAString", R"({"databaseUrl": 8080})",
       "s.json: setting \"databaseUrl\" must be a string (got 8080)"},
      {"NullValue", R"({"bannerAdUnit": null})",
       "s.json: setting \"bannerAdUnit\" must be a string (got null)"},
      {"NotAnAddress", R"({"adServerUrl": "ads.example.org"})",
       "s.json: setting \"adServerUrl\" must be an http:// or https:// address with a host (got "
       "\"ads.example.org\": it does not start with http:// or https://)"},
      {"AddressWithQuery", R"({"authUrl": "http://h/a?key=1"})",
       "s.json: setting \"authUrl\" must be an http:// or https:// address with a host (got "
       "\"http://h/a?key=1\": it has a query or fragment)"},
      {"EmptyId", R"({"oauthClientId": ""})",
       "s.json: setting \"oauthClientId\" must be 1 to 200 characters without spaces or control "
       "characters (got \"\")"},
      {"IdWithSpace", R"({"rewardedAdUnit": "unit 1"})",
       "s.json: setting \"rewardedAdUnit\" must be 1 to 200 characters without spaces or control "
       "characters (got \"unit 1\")"},
      {"LongKey", "{\"" + std::string(500, 'k') + "\": \"x\"}",
       "s.json: unknown setting \"" + std::string(80, 'k') +
           "...\" (the settings are: backendUrl, worldTimeUrl, reachabilityUrl, databaseUrl, "
           "authUrl, signInProviderUrl, oauthClientId, adServerUrl, bannerAdUnit, "
           "interstitialAdUnit, rewardedAdUnit, testBannerAdUnit, testInterstitialAdUnit, "
           "testRewardedAdUnit, signInTimeoutSeconds, oauthClientSecret, storePageUrl, "
           "privacyPolicyUrl)"},
      {"SecondsNotANumber", R"({"signInTimeoutSeconds": "5m"})",
       "s.json: setting \"signInTimeoutSeconds\" must be whole seconds from 1 to 3600 (got "
       "\"5m\")"},
      {"SecondsZero", R"({"signInTimeoutSeconds": "0"})",
       "s.json: setting \"signInTimeoutSeconds\" must be whole seconds from 1 to 3600 (got "
       "\"0\")"},
      {"SecondsTooMany", R"({"signInTimeoutSeconds": "3601"})",
       "s.json: setting \"signInTimeoutSeconds\" must be whole seconds from 1 to 3600 (got "
       "\"3601\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceSettingValues values{{"left", "over"}};
    std::string error;
    EXPECT_FALSE(ParseServiceSettings("s.json", c.text, values, error));
    EXPECT_EQ(error, c.expected);
    EXPECT_TRUE(values.empty()) << "nothing of a bad file is kept";
  }
}

TEST(ServiceSettingsTest, TheFileIsReadWhenThereAndMayBeMissingOnlyWhenAllowed) {
  TempFolder folder("settings");
  const std::string good = folder.Write("good.json", R"({"authUrl": "http://a.example"})");
  const std::string big = folder.Write(
      "big.json", "{\"authUrl\": \"http://a.example\"" + std::string(70 * 1024, ' ') + "}");
  const std::string missing = (folder.Path() / "missing.json").string();
  ServiceSettingValues values;
  std::string error;
  EXPECT_TRUE(ReadServiceSettingsFile(good, false, values, error)) << error;
  EXPECT_EQ(values.at("authUrl"), "http://a.example");
  EXPECT_TRUE(ReadServiceSettingsFile(missing, true, values, error)) << error;
  EXPECT_TRUE(values.empty());
  EXPECT_FALSE(ReadServiceSettingsFile(missing, false, values, error));
  EXPECT_EQ(error, missing + ": cannot read the file (no such file)");
  EXPECT_FALSE(ReadServiceSettingsFile(folder.Dir(), true, values, error));
  EXPECT_EQ(error, folder.Dir() + ": cannot read the file (it is a folder)");
  EXPECT_FALSE(ReadServiceSettingsFile(big, false, values, error));
  EXPECT_EQ(error, big + ": cannot read the settings (the file is larger than 64 KiB)");
}

TEST(ServiceSettingsTest, ThePlayersFileIsUnderTheConfigFolder) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = config ? config : "";
  setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(DefaultServiceSettingsPath(), "/tmp/cfg/lapdash/settings.json");
  setenv("XDG_CONFIG_HOME", "relative/cfg", 1);  // ignored, as the XDG rules say
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  if (!home.empty()) {
    EXPECT_EQ(DefaultServiceSettingsPath(), home + "/.config/lapdash/settings.json");
  }
  if (config) {
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace lapdash::testing
