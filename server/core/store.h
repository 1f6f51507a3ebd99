// Opening a store's connection where the server's config puts it: the SQLite file given (under
// the data folder) or the PostgreSQL database of config.store.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "server/core/config.h"
#include "server/core/postgres.h"
#include "server/core/sql.h"

namespace lapdash::server {

// Whether the config keeps its records in PostgreSQL.
inline bool UsesPostgres(const ServerConfig& config) {
  return !config.store.empty();
}

// A connection for one store: sqliteFile (its folder made when missing) when the config has no
// PostgreSQL store, else a new connection to it whose write transactions take lock. Null with
// error set to one line when it cannot.
std::unique_ptr<SqlConnection> OpenStore(const ServerConfig& config,
                                         const std::filesystem::path& sqliteFile, StoreLock lock,
                                         std::string& error);

}  // namespace lapdash::server
