/*
 * Decides whether a redirect address points at this machine, and appends parameters to an address.
 * IsLoopbackRedirect works from the whole string inwards: length and characters, scheme, fragment,
 * then the authority split into host and port. Each refusal sets why and returns at once.
 */
#include "server/auth/redirect_uri.h"

#include <algorithm>

namespace lapdash::server::auth {

namespace {
constexpr std::size_t kMaxRedirect = 2048;
}

bool IsLoopbackRedirect(std::string_view uri, std::string& why) {
  if (uri.empty()) {
    why = "redirect_uri is missing";
    return false;
  }
  if (uri.size() > kMaxRedirect) {
    why = "redirect_uri is too long";
    return false;
  }
  // Printable ASCII without space or the characters a URL never carries raw.
  for (const char c : uri) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned, they fail the second.
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
        c == '`' || c == '{' || c == '|' || c == '}') {
      why = "redirect_uri has a character a URL may not carry";
      return false;
    }
  }
  constexpr std::string_view kScheme = "http://";
  if (uri.substr(0, kScheme.size()) != kScheme) {
    why = "redirect_uri must be an http loopback address";
    return false;
  }
  if (uri.find('#') != std::string_view::npos) {
    why = "redirect_uri may not have a fragment";
    return false;
  }
  const std::string_view rest = uri.substr(kScheme.size());
  // The authority runs to the first slash or question mark, or to the end when there is neither.
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?"));
  if (authority.find('@') != std::string_view::npos) {
    why = "redirect_uri may not carry user info";
    return false;
  }
  std::string_view host;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) {
      why = "redirect_uri has a malformed host";
      return false;
    }
    // The brackets stay in the host, and the colons inside them are not taken for the start of a
    // port.
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') {
        why = "redirect_uri has a malformed host";
        return false;
      }
      port = after.substr(1);
      // An empty port means that none was given, so a bare colon gets a non-digit here to fail the
      // port check below.
      if (port.empty()) port = "x";  // "host:" without digits
    }
  } else {
    const auto colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      port = authority.substr(colon + 1);
      if (port.empty()) port = "x";
    }
  }
  // The match is exact, so a longer name that merely begins with localhost is refused.
  if (host != "127.0.0.1" && host != "[::1]" && host != "localhost") {
    why = "redirect_uri must be a loopback address (127.0.0.1, [::1] or localhost)";
    return false;
  }
  if (!port.empty()) {
    // The limit of five digits is tested before the conversion, so stol sees at most 99999 and
    // cannot throw.
    const bool digits = port.size() <= 5 && std::all_of(port.begin(), port.end(), [](char c) {
                          return c >= '0' && c <= '9';
                        });
    const long value = digits ? std::stol(std::string(port)) : 0;
    if (!digits || value < 1 || value > 65535) {
      why = "redirect_uri has a bad port";
      return false;
    }
  }
  return true;
}

// With a=1 to add, a uri ending in /cb gets ?a=1, /cb?x=2 gets &a=1, and /cb? gets a=1 alone. The
// uri must have no fragment, or the parameters would land inside it.
std::string WithQuery(std::string_view uri, std::string_view parameters) {
  std::string out(uri);
  if (out.find('?') == std::string::npos) {
    out += '?';
  } else if (out.back() != '?' && out.back() != '&') {
    out += '&';
  }
  out += parameters;
  return out;
}

}  // namespace lapdash::server::auth
