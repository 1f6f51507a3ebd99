// The world time and the reachability check. Neither reads a query: any query is ignored, as the
// answer depends on nothing a client could ask for (a cache-busting parameter stays harmless).
#include "server/world/world_routes.h"

#include <httplib.h>

#include "server/core/config.h"
#include "server/world/world_time.h"

namespace lapdash::server::world {

void MountWorld(httplib::Server& http, const ServerConfig& config) {
  // GET handlers answer HEAD too (httplib sends the headers without the body).
  http.Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_content("lapdash-server is up\n", "text/plain; charset=utf-8");
  });
  http.Get("/api/ip.txt", [&config](const httplib::Request& request, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_content(
        WorldTimeText(ShiftedNowMicros(config.clockShiftSeconds), request.remote_addr),
        "text/plain; charset=utf-8");
  });
  // Only reading methods: the others are told so rather than answered "not found".
  const auto readOnly = [](const httplib::Request&, httplib::Response& response) {
    response.status = 405;
    response.set_header("Allow", "GET, HEAD");
    response.set_content("only GET and HEAD\n", "text/plain; charset=utf-8");
  };
  for (const char* path : {"/", "/api/ip.txt"}) {
    http.Post(path, readOnly);
    http.Put(path, readOnly);
    http.Patch(path, readOnly);
    http.Delete(path, readOnly);
  }
}

}  // namespace lapdash::server::world
