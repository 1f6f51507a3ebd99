/*
 * Composes advert request and picture URLs by plain string joining, with no network access. The
 * unit and test device are escaped before joining, while the server base and picture path go in as
 * given.
 */
#include "platform/adnet/ad_query.h"

namespace lapdash {

std::string UrlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // A plain char may be negative, and shifting it would index outside kHex. Byte 0xE9 becomes
    // %E9.
    const auto u = static_cast<unsigned char>(c);
    const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                       u == '-' || u == '.' || u == '_' || u == '~';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

std::string AdRequestUrl(std::string_view server, AdFormat format, std::string_view unit,
                         const AdRequest& request) {
  std::string url =
      std::string(server) + "/ad?format=" + AdFormatName(format) + "&unit=" + UrlEncode(unit);
  if (!request.testDevices.empty()) url += "&test_device=" + UrlEncode(request.testDevices.front());
  // The outer test asks whether a tag is set, the inner one its value, so an explicit false is
  // still sent as 0.
  if (request.childDirected)
    url += *request.childDirected ? "&child_directed=1" : "&child_directed=0";
  return url;
}

std::string ServerPathUrl(std::string_view server, std::string_view path) {
  const std::size_t scheme = server.find("://");
  const std::size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
  const std::size_t pathStart = server.find('/', hostStart);
  return std::string(server.substr(0, pathStart)) + std::string(path);
}

}  // namespace lapdash
