// The world-time answer ("/api/ip.txt") and the reachability page ("/").
#pragma once

namespace httplib {
class Server;
}

namespace lapdash::server {
struct ServerConfig;
}

namespace lapdash::server::world {

// Adds the routes; config must outlive the server.
void MountWorld(httplib::Server& http, const ServerConfig& config);

}  // namespace lapdash::server::world
