#include "server/core/store.h"

#include "server/core/sqlite.h"

namespace lapdash::server {

std::unique_ptr<SqlConnection> OpenStore(const ServerConfig& config,
                                         const std::filesystem::path& sqliteFile, StoreLock lock,
                                         std::string& error) {
  if (UsesPostgres(config)) return Postgres::Open(config.store, lock, error);
  std::error_code ec;
  std::filesystem::create_directories(sqliteFile.parent_path(), ec);
  return Sqlite::Open(sqliteFile, error);
}

}  // namespace lapdash::server
