// One log line per request: method, path, status and time. Never the query (it may carry the
// auth token) and never a header.
#pragma once

#include "server/core/config.h"

namespace httplib {
class Server;
}

namespace lapdash::server {

void InstallRequestLog(httplib::Server& http, LogSink log);

}  // namespace lapdash::server
