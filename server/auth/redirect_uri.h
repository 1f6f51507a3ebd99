// The redirect addresses the provider accepts: a native app's loopback listener only
// (http://127.0.0.1:PORT/..., http://[::1]:PORT/... or http://localhost:PORT/...), so a code is
// never sent to another machine and the provider is never an open redirector.
#pragma once

#include <string>
#include <string_view>

namespace lapdash::server::auth {

// Whether uri is such an address: http, a loopback host, an optional port of 1 to 65535, no
// user info, no fragment, printable ASCII only. False with why set otherwise.
bool IsLoopbackRedirect(std::string_view uri, std::string& why);

// uri with the parameters (already form-encoded "a=1&b=2") appended to its query.
std::string WithQuery(std::string_view uri, std::string_view parameters);

}  // namespace lapdash::server::auth
