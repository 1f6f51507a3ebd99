// Placeholder until the database lands: answers nothing.
#include "server/db/database.h"

namespace lapdash::server::db {

struct Database::State {};

Database::Database() : state_(std::make_unique<State>()) {}
Database::~Database() = default;

std::unique_ptr<Database> Database::Open(const ServerConfig&, const TokenVerifier&, std::string&) {
  return std::unique_ptr<Database>(new Database());
}

void Database::Mount(httplib::Server&) {}
void Database::Shutdown() {}

}  // namespace lapdash::server::db
