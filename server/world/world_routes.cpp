// Placeholder until world time lands.
#include "server/world/world_routes.h"

namespace lapdash::server::world {

void MountWorld(httplib::Server&, const ServerConfig&) {}

}  // namespace lapdash::server::world
