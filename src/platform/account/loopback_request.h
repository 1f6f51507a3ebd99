// The one HTTP request the browser sends to the sign-in's loopback address: its request line
// and query read strictly, the rest of the head only bounded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/account/oauth_text.h"

namespace lapdash {

// The longest request head read, bytes.
inline constexpr std::size_t kMaxLoopbackRequestBytes = 8 * 1024;

struct LoopbackRequest {
  std::string method;  // GET, POST, ...
  std::string path;    // the target without its query
  QueryFields query;   // decoded
};

// Where the head ends in text (just past its blank line), or npos while it has not come whole.
std::size_t LoopbackHeadEnd(std::string_view text);

// Reads the head of one request ("GET /callback?code=...&state=... HTTP/1.1", header lines,
// the blank line). False with error set to one line that quotes nothing of the text (a request
// may carry a code): a malformed request line, a target not starting with '/', a malformed or
// repeated query field, a header line without a name, or a head longer than
// kMaxLoopbackRequestBytes.
bool ParseLoopbackRequest(std::string_view head, LoopbackRequest& request, std::string& error);

}  // namespace lapdash
