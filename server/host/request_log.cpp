#include "server/host/request_log.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>

namespace lapdash::server {

namespace {

// When the request on this thread came in; each request runs on one pool thread.
thread_local std::chrono::steady_clock::time_point requestStart;

// The path as sent, with control characters and non-ASCII bytes escaped and long ones cut,
// so a hostile path stays one short line.
std::string PrintablePath(const std::string& path) {
  constexpr std::size_t kMax = 200;
  std::string out;
  for (unsigned char c : path) {
    if (out.size() >= kMax) {
      out += "...";
      break;
    }
    if (c < 0x20 || c >= 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

void InstallRequestLog(httplib::Server& http, LogSink log) {
  http.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    requestStart = std::chrono::steady_clock::now();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  http.set_logger([log](const httplib::Request& request, const httplib::Response& response) {
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - requestStart)
            .count();
    char time[32];
    std::snprintf(time, sizeof time, "%.1f ms", ms);
    log(PrintablePath(request.method) + " " + PrintablePath(request.path) + " " +
        std::to_string(response.status) + " " + time);
  });
}

}  // namespace lapdash::server
