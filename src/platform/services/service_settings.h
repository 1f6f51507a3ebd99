// Where the game's online services are: the backend, each service's address, the OAuth client
// id and the advert unit ids. Every address defaults to one made from the backend's (the
// embedded server's unless the settings name another); a settings file may set any of them
// (docs/settings.md).
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace lapdash {

// The OAuth client the game signs in as.
inline constexpr std::string_view kDefaultOAuthClientId = "lapdash-game";

// The addresses and ids one run uses. Addresses have no query; the game appends paths.
struct ServiceSettings {
  std::string backendUrl;         // the backend's base URL, no trailing slash; empty: offline
  std::string worldTimeUrl;       // the world-time service; the game appends /api/ip.txt
  std::string reachabilityUrl;    // answers a GET when the network reaches the services
  std::string databaseUrl;        // the realtime database (paths ending in .json)
  std::string authUrl;            // the authentication service (signInWithIdp, token, signOut)
  std::string signInProviderUrl;  // the sign-in provider: /.well-known/openid-configuration
  std::string oauthClientId = std::string(kDefaultOAuthClientId);
  std::string adServerUrl;  // the advert server
  // The advert units of the three formats (the advert server's default production units), and
  // the server's fixed test units, which always fill with test adverts.
  std::string bannerAdUnit = "lapdash-pub-7304918265530417/2801436591";
  std::string interstitialAdUnit = "lapdash-pub-7304918265530417/5913807264";
  std::string rewardedAdUnit = "lapdash-pub-7304918265530417/8160275943";
  std::string testBannerAdUnit = "lapdash-pub-0000000000000000/1000000001";
  std::string testInterstitialAdUnit = "lapdash-pub-0000000000000000/1000000002";
  std::string testRewardedAdUnit = "lapdash-pub-0000000000000000/1000000003";
  // How long the sign-in provider's page may stay open in the browser, whole seconds (1 to
  // 3600); then the sign-in fails.
  std::string signInTimeoutSeconds = "300";
  // The OAuth client's "secret", for providers whose token endpoint asks desktop clients for
  // one (Google's); empty: none is sent.
  std::string oauthClientSecret;
  // The game's page in the app store (the menu's rate button) and its privacy policy (the
  // options panel's link), opened in the browser.
  std::string storePageUrl;
  std::string privacyPolicyUrl;
};

// What a settings file set, by key (the field names above); a key not there keeps its default.
using ServiceSettingValues = std::map<std::string, std::string, std::less<>>;

// The settings of a run whose backend is at backendUrl (empty: none, and every address is
// empty): each address is made from the backend's unless values sets it. values' backendUrl is
// not read here: which backend a run uses is the start-up's choice.
ServiceSettings ResolveServiceSettings(const ServiceSettingValues& values,
                                       const std::string& backendUrl);

// The largest settings file read, bytes.
inline constexpr std::size_t kMaxSettingsFileBytes = 64 * 1024;

// Reads the settings file at path: a JSON object of string values, keys from the list above.
// An unknown key, a value that is not a string, an address that is not an http:// or https://
// address with a host, an id that is empty, longer than 200 characters or holds a space or
// control character, seconds that are not a whole number from 1 to 3600: false, with error one line
// naming the file and the key. A missing file is no settings at all when missingIsEmpty, else an
// error.
bool ReadServiceSettingsFile(const std::string& path, bool missingIsEmpty,
                             ServiceSettingValues& values, std::string& error);

// The same for text that came from path (named in the error line only).
bool ParseServiceSettings(const std::string& path, std::string_view text,
                          ServiceSettingValues& values, std::string& error);

// The player's settings file: $XDG_CONFIG_HOME/lapdash/settings.json, else
// ~/.config/lapdash/settings.json; empty when neither can be found.
std::string DefaultServiceSettingsPath();

// Whether url is an http:// or https:// address with a host (an optional port 1 to 65535 and
// path; no credentials, query, fragment, spaces or control characters); why not in why.
bool CheckServiceUrl(std::string_view url, std::string& why);

// The backend's base URL as runs use it: without the trailing slashes of its path.
std::string TrimBaseUrl(std::string_view url);

}  // namespace lapdash
