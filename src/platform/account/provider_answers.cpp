/*
 * Turns the provider's untrusted JSON and tokens into small structs, or into a false result with a
 * one-line reason. Each reader clears its output first and fills it only once its checks have
 * passed, so a failed read leaves it empty. ReadIdTokenClaims checks only the form of a token. Its
 * claims mean nothing for a sign-in until CheckIdTokenClaims has compared them with the issuer,
 * client, nonce and time the caller expects.
 */
#include "platform/account/provider_answers.h"

#include <nlohmann/json.hpp>

#include "platform/account/oauth_text.h"
#include "platform/json/json_file.h"
#include "platform/services/service_settings.h"

namespace lapdash {

namespace {

constexpr std::int64_t kLeewaySeconds = 60;
constexpr std::size_t kMaxTokenBytes = 64 * 1024;

// An absent member and one of another type both come back as an empty string, so callers test for
// empty instead of catching type errors. object must be a JSON object.
std::string Member(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Whether an http:// address is on this machine: its host 127.x.y.z (four numbers, 0 to 255),
// localhost or [::1] — exactly, so that 127.0.0.1.example.org is not.
bool IsLoopbackHttp(std::string_view url) {
  constexpr std::string_view kHttp = "http://";
  if (!url.starts_with(kHttp)) return false;
  std::string_view authority = url.substr(kHttp.size());
  authority = authority.substr(0, authority.find('/'));
  if (authority == "[::1]" || authority.starts_with("[::1]:")) return true;
  const std::string_view host = authority.substr(0, authority.find(':'));
  if (host == "localhost") return true;
  int parts = 0;
  std::size_t start = 0;
  while (start <= host.size()) {
    std::size_t end = host.find('.', start);
    if (end == std::string_view::npos) end = host.size();
    const std::string_view part = host.substr(start, end - start);
    // The order matters: std::stoi would throw on an empty or non-numeric part and on a number too
    // large for int, so the length and digit tests must come before it.
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != part.npos ||
        std::stoi(std::string(part)) > 255 || (parts == 0 && part != "127")) {
      return false;
    }
    ++parts;
    start = end + 1;
  }
  return parts == 4;
}

// An endpoint the sign-in may send secrets to: https, or http on this machine.
bool CheckEndpoint(const nlohmann::json& document, const char* name, std::string& url,
                   std::string& error) {
  // url is written before it is checked, so it may hold a refused address after a false return.
  // ParseDiscovery passes fields of a local struct for that reason.
  url = Member(document, name);
  std::string why;
  if (url.empty()) {
    error = std::string("the provider's discovery document has no ") + name;
    return false;
  }
  if (!CheckServiceUrl(url, why)) {
    error = std::string("the provider's ") + name + " is not an address (" + why + ")";
    return false;
  }
  if (!url.starts_with("https://") && !IsLoopbackHttp(url)) {
    error = std::string("the provider's ") + name +
            " is not an https:// address (http:// only on this machine)";
    return false;
  }
  return true;
}

// When the document lists the values it offers under name, wanted must be among them.
bool Offers(const nlohmann::json& document, const char* name, const char* wanted) {
  const auto it = document.find(name);
  // A document that does not list the values passes, since the list is optional. A list that is
  // present but empty, or a member that is not a list, counts as not offering wanted.
  if (it == document.end()) return true;
  if (!it->is_array()) return false;
  for (const auto& value : *it) {
    if (value.is_string() && value.get_ref<const std::string&>() == wanted) return true;
  }
  return false;
}

// Accepts only 1 to 64 lower-case letters and underscores, such as "invalid_grant". Arbitrary text
// from the answer therefore cannot reach TokenAnswer::error.
bool IsErrorCode(const std::string& code) {
  if (code.empty() || code.size() > 64) return false;
  for (char c : code) {
    if (!((c >= 'a' && c <= 'z') || c == '_')) return false;
  }
  return true;
}

}  // namespace

bool ParseDiscovery(std::string_view text, const std::string& expectedIssuer,
                    ProviderEndpoints& endpoints, std::string& error) {
  endpoints = {};
  // The size is checked before parsing, so an oversized document costs no parsing work or memory.
  if (text.size() > kMaxProviderAnswerBytes) {
    error = "the provider's discovery document is larger than 256 KiB";
    return false;
  }
  nlohmann::json document;
  std::string why;
  if (!ParseJsonText("the provider's discovery document", text, document, why)) {
    error = why;
    return false;
  }
  if (!document.is_object()) {
    error = "the provider's discovery document is not a JSON object";
    return false;
  }
  ProviderEndpoints read;
  read.issuer = Member(document, "issuer");
  // The comparison is exact, so a trailing slash on one side alone makes the issuers differ. An
  // absent issuer reads as empty and is named so in the error.
  if (read.issuer != expectedIssuer) {
    error = "the provider's discovery document names another issuer (" + ShortText(read.issuer) +
            ", not " + expectedIssuer + ")";
    return false;
  }
  if (!CheckEndpoint(document, "authorization_endpoint", read.authorizationEndpoint, error) ||
      !CheckEndpoint(document, "token_endpoint", read.tokenEndpoint, error)) {
    return false;
  }
  if (!Offers(document, "response_types_supported", "code") ||
      !Offers(document, "code_challenge_methods_supported", "S256")) {
    error = "the provider does not offer the code flow with S256 PKCE";
    return false;
  }
  // Endpoints are handed over only here, after the issuer, both addresses and the offered methods
  // have passed.
  endpoints = std::move(read);
  return true;
}

bool ParseTokenAnswer(int status, std::string_view body, TokenAnswer& answer, std::string& why) {
  answer = {};
  const std::string where = "the token endpoint's answer (status " + std::to_string(status) + ")";
  if (body.size() > kMaxProviderAnswerBytes) {
    why = where + " is larger than 256 KiB";
    return false;
  }
  // With exceptions turned off, malformed JSON gives a discarded value, which is not an object. It
  // therefore takes the same error path as a list or a number, and the parser's message, which
  // could quote a token, never arises.
  const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
  if (!json.is_object()) {
    why = where + " is not a JSON object";
    return false;
  }
  if (status >= 200 && status < 300) {
    const std::string idToken = Member(json, "id_token");
    if (idToken.empty() || idToken.size() > kMaxTokenBytes) {
      why = where + " holds no ID token";
      return false;
    }
    const auto refresh = json.find("refresh_token");
    // An absent refresh_token is fine, but one that is null, empty, oversized or not a string
    // fails the whole answer. Without this test Member would turn a wrong type into an empty
    // string, which reads as none issued.
    if (refresh != json.end() &&
        (!refresh->is_string() || refresh->get_ref<const std::string&>().empty() ||
         refresh->get_ref<const std::string&>().size() > kMaxTokenBytes)) {
      why = where + " holds a refresh_token that is not a token";
      return false;
    }
    answer.idToken = idToken;
    answer.refreshToken = Member(json, "refresh_token");
    return true;
  }
  // Only a 4xx answer can count as a refusal. A 503 falls through to the end even if its body
  // holds an error code, so a caller can tell a failing server from a rejected grant.
  if (status >= 400 && status < 500) {
    const std::string code = Member(json, "error");
    if (!IsErrorCode(code)) {
      why = where + " holds no OAuth error code";
      return false;
    }
    answer.error = code;
    return true;
  }
  why = where + " is neither tokens nor a refusal";
  return false;
}

bool ReadIdTokenClaims(std::string_view token, IdTokenClaims& claims, std::string& error) {
  claims = {};
  const std::size_t first = token.find('.');
  // When there is no first dot, npos is passed on. Searching from npos + 1 would wrap round to 0
  // and start over.
  const std::size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
  // Exactly two dots are required. For "a.b.c" first is 1 and second is 3, the search from 4 finds
  // nothing, and the payload taken below is one character long. The header and signature parts are
  // not decoded.
  if (token.size() > kMaxTokenBytes || second == std::string_view::npos ||
      token.find('.', second + 1) != std::string_view::npos) {
    error = "the ID token is not a JWT of three parts";
    return false;
  }
  const auto payload = DecodeBase64Url(token.substr(first + 1, second - first - 1));
  if (!payload) {
    error = "the ID token's payload is not base64url";
    return false;
  }
  const nlohmann::json json = nlohmann::json::parse(*payload, nullptr, false);
  if (!json.is_object()) {
    error = "the ID token's payload is not a JSON object";
    return false;
  }
  IdTokenClaims read;
  read.issuer = Member(json, "iss");
  read.subject = Member(json, "sub");
  read.authorizedParty = Member(json, "azp");
  read.nonce = Member(json, "nonce");
  read.email = Member(json, "email");
  read.name = Member(json, "name");
  // A JWT may give aud as one string or as a list, and both end up in the same vector. List
  // entries that are not strings are skipped, and if none remain the token is refused below as
  // lacking aud.
  const auto aud = json.find("aud");
  if (aud != json.end() && aud->is_string()) {
    read.audience.push_back(aud->get<std::string>());
  } else if (aud != json.end() && aud->is_array()) {
    for (const auto& one : *aud) {
      if (one.is_string()) read.audience.push_back(one.get<std::string>());
    }
  }
  const auto exp = json.find("exp");
  // An exp written as a fraction or in exponent form is parsed as floating point and refused here,
  // as is one given as a string.
  if (exp == json.end() || !exp->is_number_integer()) {
    error = "the ID token has no whole-number exp";
    return false;
  }
  read.expires = exp->get<std::int64_t>();
  if (read.issuer.empty() || read.subject.empty() || read.audience.empty()) {
    error = "the ID token lacks iss, sub or aud";
    return false;
  }
  claims = std::move(read);
  return true;
}

bool CheckIdTokenClaims(const IdTokenClaims& claims, const std::string& issuer,
                        const std::string& clientId, const std::string& expectedNonce,
                        bool allowMissingNonce, std::int64_t now, std::string& error) {
  if (claims.issuer != issuer) {
    error = "the ID token comes from another issuer";
    return false;
  }
  bool audienceHolds = false;
  for (const auto& one : claims.audience)
    audienceHolds = audienceHolds || one == clientId;
  // A single audience must be the client itself, and azp is then not looked at. With several
  // audiences the client must be among them and also be the azp, so a token issued to another
  // party that merely lists this client fails.
  if (!audienceHolds || (claims.audience.size() > 1 && claims.authorizedParty != clientId)) {
    error = "the ID token is not for this client";
    return false;
  }
  // With exp 1000 the token is still accepted at now 1060 and refused from 1061.
  if (claims.expires + kLeewaySeconds < now) {
    error = "the ID token has expired";
    return false;
  }
  // allowMissingNonce excuses only an absent or empty nonce. One that is present must match
  // expectedNonce whatever the flag says.
  if (claims.nonce.empty() ? !allowMissingNonce : !SameSecret(claims.nonce, expectedNonce)) {
    error = "the ID token's nonce is not this sign-in's";
    return false;
  }
  return true;
}

}  // namespace lapdash
