/*
 * Finds the end of an HTTP request head and splits the head into method, path and query, refusing
 * what does not have the expected form. The listener calls LoopbackHeadEnd on the bytes gathered
 * so far and, once the head is whole or too long, hands it to ParseLoopbackRequest. Both work on
 * views of the caller's text, and the results are copied out.
 */
#include "platform/account/loopback_request.h"

namespace lapdash {

namespace {

bool IsMethodChar(char c) {
  return c >= 'A' && c <= 'Z';
}

bool IsTargetChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  // The cast keeps bytes above 0x7f from turning negative where char is signed; they are refused
  // along with spaces and control characters.
  return u > 0x20 && u < 0x7f;
}

}  // namespace

// Counts the blank line in, and takes whichever ending comes first. For "GET / HTTP/1.1" followed
// by CRLF CRLF, the ending is found at 14 and the result is 18.
std::size_t LoopbackHeadEnd(std::string_view text) {
  const std::size_t crlf = text.find("\r\n\r\n");
  const std::size_t lf = text.find("\n\n");
  if (crlf == std::string_view::npos && lf == std::string_view::npos) return std::string_view::npos;
  if (lf == std::string_view::npos || (crlf != std::string_view::npos && crlf < lf))
    return crlf + 4;
  return lf + 2;
}

bool ParseLoopbackRequest(std::string_view head, LoopbackRequest& request, std::string& error) {
  request = {};
  if (head.size() > kMaxLoopbackRequestBytes) {
    error = "the request is longer than " + std::to_string(kMaxLoopbackRequestBytes) + " bytes";
    return false;
  }
  std::size_t lineEnd = head.find('\n');
  if (lineEnd == std::string_view::npos) {
    error = "the request has no request line";
    return false;
  }
  std::string_view line = head.substr(0, lineEnd);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::size_t firstSpace = line.find(' ');
  const std::size_t lastSpace = line.rfind(' ');
  // Equal positions mean a single space, so one of the three parts is missing. In "GET
  // /callback?code=a HTTP/1.1" the spaces are at 3 and 20, which leaves the 16 characters between
  // them as the target.
  if (firstSpace == std::string_view::npos || firstSpace == lastSpace || firstSpace == 0 ||
      firstSpace > 16) {
    error = "the request line is not METHOD TARGET VERSION";
    return false;
  }
  const std::string_view method = line.substr(0, firstSpace);
  const std::string_view target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
  const std::string_view version = line.substr(lastSpace + 1);
  for (char c : method) {
    if (!IsMethodChar(c)) {
      error = "the request's method is not in capital letters";
      return false;
    }
  }
  if (version != "HTTP/1.1" && version != "HTTP/1.0") {
    error = "the request is not HTTP/1.0 or HTTP/1.1";
    return false;
  }
  if (target.empty() || target.front() != '/') {
    error = "the request's target does not start with /";
    return false;
  }
  for (char c : target) {
    if (!IsTargetChar(c)) {
      error = "the request's target holds a space or a control character";
      return false;
    }
  }
  const std::size_t question = target.find('?');
  std::string_view query =
      question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
  // Without a '#', find gives npos and the whole query is kept.
  query = query.substr(0, query.find('#'));
  std::string why;
  if (!ParseQuery(query, request.query, why)) {
    error = "the request's query is malformed (" + why + ")";
    return false;
  }
  // The header lines: each "Name: value" up to the blank line; their values are not needed.
  std::size_t start = lineEnd + 1;
  while (start < head.size()) {
    lineEnd = head.find('\n', start);
    if (lineEnd == std::string_view::npos) lineEnd = head.size();
    std::string_view header = head.substr(start, lineEnd - start);
    start = lineEnd + 1;
    if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
    // The blank line ends the headers; whatever follows it is not looked at.
    if (header.empty()) break;
    const std::size_t colon = header.find(':');
    if (colon == 0 || colon == std::string_view::npos) {
      error = "a header line of the request has no name";
      return false;
    }
  }
  // Method and path are set last, so a refused request leaves both empty.
  request.method = std::string(method);
  request.path = std::string(target.substr(0, question));
  return true;
}

}  // namespace lapdash
