// The built-in rules text: server/db/default.rules, compiled into the server by the build.
#pragma once

#include <string_view>

namespace lapdash::server::db {

std::string_view DefaultRulesText();

}  // namespace lapdash::server::db
