/*
 * Turns the JSON bodies of sign-in and refresh answers into an AuthSession, and error bodies into
 * a short code. Both session readers parse the body, then check field by field into a local
 * session, and hand it over only when every check has passed. The two differ in key names and in
 * which fields they read. Failures are reported through the error text and a false result, while
 * the error-code reader returns an empty string instead.
 */
#include "platform/cloudauth/auth_answers.h"

#include <nlohmann/json.hpp>

namespace lapdash {

namespace {

constexpr std::size_t kMaxField = 16 * 1024;
// 31,622,400 seconds; a longer lifetime is rejected, not shortened.
constexpr double kMaxLifetimeSeconds = 366.0 * 24 * 3600;

bool Parse(std::string_view body, nlohmann::json& json, std::string& error) {
  // The false argument turns exceptions off, so malformed input comes back as a discarded value,
  // which has to be tested before use.
  json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded()) {
    error = "the answer is not JSON";
    return false;
  }
  if (!json.is_object()) {
    error = "the answer is not a JSON object";
    return false;
  }
  return true;
}

// A string field; required ones must be there and not empty. Tokens and ids hold no space or
// control character (they go into headers and database paths).
bool Text(const nlohmann::json& json, const char* key, bool required, bool token, std::string& out,
          std::string& error) {
  const auto found = json.find(key);
  if (found == json.end() || found->is_null()) {
    // An absent or null optional field counts as success and leaves out as it was.
    if (!required) return true;
    error = std::string("the answer has no \"") + key + "\"";
    return false;
  }
  if (!found->is_string()) {
    error = std::string("\"") + key + "\" in the answer is not a string";
    return false;
  }
  const std::string& value = found->get_ref<const std::string&>();
  // The size limit covers optional fields too, but an optional string may be empty.
  if ((required && value.empty()) || value.size() > kMaxField) {
    error = std::string("\"") + key + "\" in the answer is empty or too long";
    return false;
  }
  if (token) {
    for (char c : value) {
      const auto u = static_cast<unsigned char>(c);
      // Leaves the visible ASCII characters 0x21 to 0x7e, so each byte of a multi-byte UTF-8
      // character is refused as well.
      if (u <= 0x20 || u >= 0x7f) {
        error = std::string("\"") + key + "\" in the answer holds a character a token cannot";
        return false;
      }
    }
  }
  out = value;
  return true;
}

// A lifetime in seconds: a string of 1 to 9 digits (the service's form) or a whole number.
bool Lifetime(const nlohmann::json& json, const char* key, double& out, std::string& error) {
  const auto found = json.find(key);
  // Stays negative unless one of the accepted forms is found, so a missing key, a wrong type and a
  // malformed string all end in the range check below.
  double seconds = -1;
  if (found != json.end() && found->is_string()) {
    const std::string& text = found->get_ref<const std::string&>();
    // The digit check comes before std::stod, which would otherwise accept forms such as "1e5" or
    // "12abc" and throw on text without a number. "3600" gives 3600.0, while "999999999" passes
    // here and fails the upper limit.
    if (!text.empty() && text.size() <= 9 &&
        text.find_first_not_of("0123456789") == std::string::npos) {
      seconds = std::stod(text);
    }
  } else if (found != json.end() && found->is_number_unsigned()) {
    // Negative numbers and fractions are not unsigned in the JSON library, so they never get here.
    seconds = static_cast<double>(found->get<std::uint64_t>());
  }
  if (seconds <= 0 || seconds > kMaxLifetimeSeconds) {
    error = std::string("\"") + key + "\" in the answer is not a lifetime in seconds";
    return false;
  }
  out = seconds;
  return true;
}

}  // namespace

bool ReadSignInAnswer(std::string_view body, AuthSession& session, std::string& error) {
  nlohmann::json json;
  if (!Parse(body, json, error)) return false;
  AuthSession read;
  // The chain stops at the first field that fails, so error names that field.
  const bool ok = Text(json, "localId", true, true, read.userId, error) &&
                  Text(json, "idToken", true, true, read.sessionToken, error) &&
                  Text(json, "refreshToken", true, true, read.refreshToken, error) &&
                  Lifetime(json, "expiresIn", read.expiresInSeconds, error) &&
                  Text(json, "displayName", false, false, read.displayName, error) &&
                  Text(json, "email", false, false, read.email, error);
  if (!ok) return false;
  // Reached only after every field has passed, so a failed read leaves the caller's session
  // untouched.
  session = std::move(read);
  return true;
}

bool ReadRefreshAnswer(std::string_view body, AuthSession& session, std::string& error) {
  nlohmann::json json;
  if (!Parse(body, json, error)) return false;
  AuthSession read;
  const bool ok = Text(json, "user_id", true, true, read.userId, error) &&
                  Text(json, "id_token", true, true, read.sessionToken, error) &&
                  Text(json, "refresh_token", true, true, read.refreshToken, error) &&
                  Lifetime(json, "expires_in", read.expiresInSeconds, error);
  if (!ok) return false;
  // Replaces the whole session. This answer's displayName and email are not read, so both end up
  // as a new AuthSession has them, and a caller who wants the earlier values must carry them over.
  session = std::move(read);
  return true;
}

std::string ReadAuthErrorCode(std::string_view body) {
  const auto json = nlohmann::json::parse(body, nullptr, false);
  // Covers a failed parse too, since a discarded value is not an object.
  if (!json.is_object()) return {};
  const auto error = json.find("error");
  if (error == json.end() || !error->is_object()) return {};
  const auto message = error->find("message");
  if (message == error->end() || !message->is_string()) return {};
  const std::string& code = message->get_ref<const std::string&>();
  // Only a bare code passes: "SOME_CODE" is returned as it is, but "SOME_CODE : details" gives an
  // empty string because of the spaces and the colon.
  if (code.empty() || code.size() > 64 ||
      code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") != std::string::npos) {
    return {};
  }
  return code;
}

}  // namespace lapdash
