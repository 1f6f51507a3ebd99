#include "server/core/store_uri.h"

#include <cctype>

namespace lapdash::server {

namespace {

constexpr std::size_t kMaxUri = 4096;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Where the part after the scheme begins; npos when the scheme is not PostgreSQL's.
std::size_t AfterScheme(std::string_view text) {
  for (std::string_view scheme : {"postgresql://", "postgres://"}) {
    if (StartsWith(text, scheme)) return scheme.size();
  }
  return std::string_view::npos;
}

// The URI as an error line shows it: masked, and cut short.
std::string Shown(std::string_view text) {
  std::string shown = MaskStoreUri(text);
  if (shown.size() > 200) shown = shown.substr(0, 200) + "...";
  return shown;
}

bool IsHex(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::string MaskStoreUri(std::string_view text) {
  const std::size_t start = AfterScheme(text);
  if (start == std::string_view::npos) return "(not a postgresql:// URI)";
  std::string out(text.substr(0, start));
  // The user part ends at the last '@' before the path; its password follows the first ':'.
  const std::size_t pathAt = text.find_first_of("/?", start);
  const std::string_view authority = text.substr(
      start, pathAt == std::string_view::npos ? std::string_view::npos : pathAt - start);
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view user = authority.substr(0, at);
    const std::size_t colon = user.find(':');
    out += colon == std::string_view::npos ? std::string(user)
                                           : std::string(user.substr(0, colon)) + ":***";
    out += '@';
    out += authority.substr(at + 1);
  } else {
    out += authority;
  }
  if (pathAt == std::string_view::npos) return out;
  const std::string_view rest = text.substr(pathAt);
  const std::size_t query = rest.find('?');
  out += rest.substr(0, query);
  if (query == std::string_view::npos) return out;
  out += '?';
  std::string_view params = rest.substr(query + 1);
  bool first = true;
  while (true) {
    const std::size_t amp = params.find('&');
    const std::string_view param = params.substr(0, amp);
    if (!first) out += '&';
    first = false;
    const std::size_t eq = param.find('=');
    if (eq != std::string_view::npos && param.substr(0, eq) == "password") {
      out += "password=***";
    } else {
      out += param;
    }
    if (amp == std::string_view::npos) break;
    params = params.substr(amp + 1);
  }
  return out;
}

bool CheckStoreUri(std::string_view text, std::string& error) {
  if (AfterScheme(text) == std::string_view::npos) {
    error = "--store: expected a postgresql:// connection URI";
    return false;
  }
  if (text.size() > kMaxUri) {
    error = "--store: the URI is longer than 4096 characters";
    return false;
  }
  // Control characters first, so that the URI shown in any later error is one clean line.
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7f) {
      error = "--store: control characters or spaces in the URI";
      return false;
    }
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && (i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2]))) {
      error = "--store " + Shown(text) + ": an incomplete percent escape";
      return false;
    }
  }
  return true;
}

std::string WithStorePassword(std::string_view uri, std::string_view password) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out(uri);
  out += uri.find('?') == std::string_view::npos ? "?password=" : "&password=";
  for (const char ch : password) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace lapdash::server
