#include "server/core/sql.h"

namespace lapdash::server {

Transaction::Transaction(SqlConnection& db) : db_(db) {
  began_ = db_.BeginWrite();
}

Transaction::~Transaction() {
  if (began_ && !done_) db_.Exec("ROLLBACK");
}

bool Transaction::Commit(std::string* error) {
  if (!began_ || done_) {
    if (error) *error = "no transaction is open";
    return false;
  }
  if (!db_.Exec("COMMIT", error)) return false;
  done_ = true;
  return true;
}

}  // namespace lapdash::server
