/*
 * Turns a settings file into the addresses and ids a run uses. ReadServiceSettingsFile checks what
 * lies at the path and passes the text to ParseServiceSettings, which tests each value by its kind
 * and fills a map of strings. ResolveServiceSettings then lays that map over defaults derived from
 * the backend's URL. One table of keys drives both the parsing and the resolving, so the two
 * accept the same names. Checks happen while parsing; resolving copies the values as they are.
 */
#include "platform/services/service_settings.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "platform/folders/user_folders.h"
#include "platform/json/json_file.h"

namespace lapdash {

namespace {

// What a setting's value is.
enum class SettingKind { Address, Id, Seconds };

// One key of the settings file and the field it sets.
struct SettingKey {
  const char* name;
  SettingKind kind;
  // A pointer to member, so one loop can write whichever field a key names.
  std::string ServiceSettings::*field;
};

constexpr SettingKind kAddress = SettingKind::Address;
constexpr SettingKind kId = SettingKind::Id;

// A setting exists for the file only through its row here: parsing refuses names without one, and
// the error text lists the rows in this order. The kind picks the check a value must pass and
// whether it is dropped offline.
constexpr SettingKey kKeys[] = {
    {"backendUrl", kAddress, &ServiceSettings::backendUrl},
    {"worldTimeUrl", kAddress, &ServiceSettings::worldTimeUrl},
    {"reachabilityUrl", kAddress, &ServiceSettings::reachabilityUrl},
    {"databaseUrl", kAddress, &ServiceSettings::databaseUrl},
    {"authUrl", kAddress, &ServiceSettings::authUrl},
    {"signInProviderUrl", kAddress, &ServiceSettings::signInProviderUrl},
    {"oauthClientId", kId, &ServiceSettings::oauthClientId},
    {"adServerUrl", kAddress, &ServiceSettings::adServerUrl},
    {"bannerAdUnit", kId, &ServiceSettings::bannerAdUnit},
    {"interstitialAdUnit", kId, &ServiceSettings::interstitialAdUnit},
    {"rewardedAdUnit", kId, &ServiceSettings::rewardedAdUnit},
    {"testBannerAdUnit", kId, &ServiceSettings::testBannerAdUnit},
    {"testInterstitialAdUnit", kId, &ServiceSettings::testInterstitialAdUnit},
    {"testRewardedAdUnit", kId, &ServiceSettings::testRewardedAdUnit},
    {"signInTimeoutSeconds", SettingKind::Seconds, &ServiceSettings::signInTimeoutSeconds},
    {"oauthClientSecret", kId, &ServiceSettings::oauthClientSecret},
    {"storePageUrl", kAddress, &ServiceSettings::storePageUrl},
    {"privacyPolicyUrl", kAddress, &ServiceSettings::privacyPolicyUrl},
};

constexpr std::size_t kMaxUrl = 2000;
constexpr std::size_t kMaxId = 200;

// The pointer goes into the static table, so it stays valid; null means an unknown name.
const SettingKey* FindKey(std::string_view name) {
  for (const SettingKey& key : kKeys) {
    if (name == key.name) return &key;
  }
  return nullptr;
}

std::string KeyList() {
  std::string list;
  for (const SettingKey& key : kKeys)
    list += (list.empty() ? "" : ", ") + std::string(key.name);
  return list;
}

bool IsId(std::string_view text) {
  if (text.empty() || text.size() > kMaxId) return false;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return false;
  }
  return true;
}

// Whole seconds, 1 to 3600.
bool IsSeconds(std::string_view text) {
  // Four characters keep value at 9999 or less, so the sum cannot overflow. Leading zeros count
  // towards the length: "0300" passes as 300, "00300" does not.
  if (text.empty() || text.size() > 4) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 3600;
}

bool IsHostChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

bool CheckPort(std::string_view port, std::string& why) {
  if (port.empty() || port.size() > 5) {
    why = "its port is not a number 1 to 65535";
    return false;
  }
  int value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') {
      why = "its port is not a number 1 to 65535";
      return false;
    }
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) {
    why = "its port is not a number 1 to 65535";
    return false;
  }
  return true;
}

}  // namespace

bool CheckServiceUrl(std::string_view url, std::string& why) {
  if (url.size() > kMaxUrl) {
    why = "it is longer than " + std::to_string(kMaxUrl) + " characters";
    return false;
  }
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    // The cast matters: where char is signed, bytes of 0x80 and above would be negative and count
    // as control characters only by accident.
    if (u <= 0x20 || u >= 0x7f) {
      why = "it holds a space, a control character or a character outside ASCII";
      return false;
    }
  }
  const std::size_t schemeEnd = url.find("://");
  std::string scheme(url.substr(0, schemeEnd == std::string_view::npos ? 0 : schemeEnd));
  for (char& c : scheme)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (schemeEnd == std::string_view::npos || (scheme != "http" && scheme != "https")) {
    why = "it does not start with http:// or https://";
    return false;
  }
  const std::string_view rest = url.substr(schemeEnd + 3);
  if (rest.find_first_of("?#") != std::string_view::npos) {
    why = "it has a query or fragment";
    return false;
  }
  // Ends at the first '/', so an '@' or ':' further on in the path is not mistaken for credentials
  // or a port.
  const std::string_view authority = rest.substr(0, rest.find('/'));
  if (authority.find('@') != std::string_view::npos) {
    why = "it carries user credentials";
    return false;
  }
  std::string_view host = authority;
  std::string_view port;
  bool hasPort = false;
  // An IPv6 address holds colons itself, so the brackets must be split off before a port is looked
  // for. "[::1]:8080" has close at 4, which gives host "::1" and port "8080".
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      why = "its [address] is not closed";
      return false;
    }
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') {
        why = "something follows its [address]";
        return false;
      }
      hasPort = true;
      port = after.substr(1);
    }
    if (host.empty() || host.find_first_not_of("0123456789abcdefABCDEF:.") != host.npos) {
      why = "its [address] is not an IPv6 address";
      return false;
    }
  } else {
    // The first colon ends the host. A second one stays in the port, where CheckPort refuses it as
    // a non-digit: "h:80:90" gives port "80:90".
    const std::size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
      hasPort = true;
    }
    if (host.empty()) {
      why = "it has no host";
      return false;
    }
    for (char c : host) {
      if (!IsHostChar(c)) {
        why = "its host holds a character a host name cannot";
        return false;
      }
    }
  }
  // A URL without a port passes with why left as the caller gave it.
  return !hasPort || CheckPort(port, why);
}

std::string TrimBaseUrl(std::string_view url) {
  // Keep the slashes of the scheme: "http://" stays whole however it is written.
  const std::size_t schemeEnd = url.find("://");
  const std::size_t keep = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
  while (url.size() > keep && url.back() == '/')
    url.remove_suffix(1);
  return std::string(url);
}

ServiceSettings ResolveServiceSettings(const ServiceSettingValues& values,
                                       const std::string& backendUrl) {
  ServiceSettings settings;
  const std::string base = TrimBaseUrl(backendUrl);
  settings.backendUrl = base;
  // Appending to an empty base would give bare paths such as "/store", which are not addresses;
  // offline these fields stay empty instead.
  if (!base.empty()) {
    settings.worldTimeUrl = base;
    settings.reachabilityUrl = base + "/";
    settings.databaseUrl = base;
    settings.authUrl = base + "/auth/v1";
    settings.signInProviderUrl = base + "/oidc";
    settings.adServerUrl = base + "/ads/v1";
    settings.storePageUrl = base + "/store";
    settings.privacyPolicyUrl = base + "/privacy";
  }
  for (const SettingKey& key : kKeys) {
    // The caller's backendUrl has already decided this field, and the derived addresses rest on
    // it; a value from the file would make them disagree.
    if (key.field == &ServiceSettings::backendUrl) continue;
    // Ids and seconds are still taken from values offline.
    if (key.kind == kAddress && base.empty()) continue;  // offline: no address at all
    if (auto found = values.find(key.name); found != values.end()) {
      settings.*key.field = found->second;
    }
  }
  return settings;
}

bool ParseServiceSettings(const std::string& path, std::string_view text,
                          ServiceSettingValues& values, std::string& error) {
  // Cleared before any check, so a failed parse leaves no settings from an earlier call.
  values.clear();
  nlohmann::json json;
  if (!ParseJsonText(path, text, json, error)) return false;
  if (!json.is_object()) {
    error =
        path + ": the settings must be a JSON object of strings (got " + JsonExcerpt(json) + ")";
    return false;
  }
  // Collected apart and moved out only after the last key passes: one bad entry means none of the
  // file's settings apply.
  ServiceSettingValues read;
  for (const auto& [name, value] : json.items()) {
    const SettingKey* key = FindKey(name);
    const std::string quoted = "\"" + ShortText(name) + "\"";
    if (!key) {
      error = path + ": unknown setting " + quoted + " (the settings are: " + KeyList() + ")";
      return false;
    }
    if (!value.is_string()) {
      error = path + ": setting " + quoted + " must be a string (got " + JsonExcerpt(value) + ")";
      return false;
    }
    const std::string& text = value.get_ref<const std::string&>();
    std::string why;
    // CheckServiceUrl runs only for addresses and fills why, which the error line then quotes
    // after the value.
    if (key->kind == kAddress && !CheckServiceUrl(text, why)) {
      error = path + ": setting " + quoted +
              " must be an http:// or https:// address with a host (got " + JsonExcerpt(value) +
              ": " + why + ")";
      return false;
    }
    if (key->kind == kId && !IsId(text)) {
      error = path + ": setting " + quoted + " must be 1 to " + std::to_string(kMaxId) +
              " characters without spaces or control characters (got " + JsonExcerpt(value) + ")";
      return false;
    }
    if (key->kind == SettingKind::Seconds && !IsSeconds(text)) {
      error = path + ": setting " + quoted + " must be whole seconds from 1 to 3600 (got " +
              JsonExcerpt(value) + ")";
      return false;
    }
    read.emplace(name, text);
  }
  values = std::move(read);
  return true;
}

bool ReadServiceSettingsFile(const std::string& path, bool missingIsEmpty,
                             ServiceSettingValues& values, std::string& error) {
  values.clear();
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // Only a path that is not there counts as no settings. Other failures to get the status go on to
  // ReadTextFile.
  if (missingIsEmpty && status.type() == std::filesystem::file_type::not_found) return true;
  if (std::filesystem::is_regular_file(status)) {
    const auto size = std::filesystem::file_size(path, ec);
    // Tested before reading, so an oversized file is not loaded into memory. Exactly 65536 bytes
    // still pass. If the size cannot be had, the read goes ahead.
    if (!ec && size > kMaxSettingsFileBytes) {
      error = path + ": cannot read the settings (the file is larger than " +
              std::to_string(kMaxSettingsFileBytes / 1024) + " KiB)";
      return false;
    }
  } else if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
    error = path + ": cannot read the file (it is not a regular file)";
    return false;
  }
  std::string text;
  if (!ReadTextFile(path, text, error)) return false;
  return ParseServiceSettings(path, text, values, error);
}

std::string DefaultServiceSettingsPath() {
  const std::string folder = UserFolder(UserFolderKind::Config);
  // An unknown folder must give an empty path; appending regardless would name "/settings.json" at
  // the file system's root.
  return folder.empty() ? std::string() : folder + "/settings.json";
}

}  // namespace lapdash
