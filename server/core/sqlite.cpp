/*
 * Wraps a SQLite connection, its statements and its transactions so that each releases its handle
 * on destruction. Errors come back as return values: a Statement remembers a failure from
 * compiling or stepping, so callers can bind and run in a chain and test once at the end.
 * Statements and transactions hold a reference to the Sqlite and must not outlive it.
 */
#include "server/core/sqlite.h"

#include <sqlite3.h>

namespace lapdash::server {

std::unique_ptr<Sqlite> Sqlite::Open(const std::filesystem::path& file, std::string& error) {
  sqlite3* db = nullptr;
  // NOMUTEX turns off SQLite's own lock on the connection, so the owner must keep threads apart.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    error = file.string() + ": cannot open the database (" +
            (db ? sqlite3_errmsg(db) : "out of memory") + ")";
    // SQLite can hand back a handle even when opening fails. It is closed only after its message
    // has been read.
    sqlite3_close(db);
    return nullptr;
  }
  std::unique_ptr<Sqlite> out(new Sqlite(db));
  // Set before the first statement, so that it too waits up to 5 seconds for another connection's
  // lock.
  sqlite3_busy_timeout(db, 5000);
  std::string why;
  if (!out->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;",
                 &why)) {
    error = file.string() + ": cannot set up the database (" + why + ")";
    return nullptr;
  }
  return out;
}

Sqlite::~Sqlite() {
  sqlite3_close(db_);
}

bool Sqlite::Exec(std::string_view sql, std::string* error) {
  // sqlite3_exec needs a terminating zero, which a string_view does not promise.
  const std::string text(sql);
  char* message = nullptr;
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    if (error) *error = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return false;
  }
  return true;
}

std::string Sqlite::LastError() const {
  return sqlite3_errmsg(db_);
}

// After a failed compile stmt_ is null: binds do nothing, Step returns false and Run reports the
// failure.
Statement::Statement(Sqlite& db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db.Handle(), sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    failed_ = true;
  }
}

Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

Statement& Statement::Bind(int index, std::string_view text) {
  if (stmt_) {
    sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  return *this;
}

Statement& Statement::Bind(int index, std::int64_t value) {
  if (stmt_) sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Statement& Statement::BindNull(int index) {
  if (stmt_) sqlite3_bind_null(stmt_, index);
  return *this;
}

bool Statement::Step() {
  if (!stmt_) return false;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) failed_ = true;
  return false;
}

// Rows are stepped over and discarded; a failure recorded earlier also makes the result false.
bool Statement::Run() {
  while (Step()) {
  }
  return !failed_;
}

// Bindings are cleared too, so a parameter not bound again is NULL instead of its old value.
void Statement::Reset() {
  if (!stmt_) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  failed_ = false;
}

// Call only while Step has just returned true. Columns count from 0, unlike Bind's indexes from 1.
// NULL reads as empty text; IsNull tells the two apart.
std::string Statement::Text(int column) const {
  const auto* text = sqlite3_column_text(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
              : std::string();
}

std::int64_t Statement::Int(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

bool Statement::IsNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Transaction::Transaction(Sqlite& db) : db_(db) {
  // IMMEDIATE takes the write lock at the start, so a read followed by a write cannot find another
  // writer in between.
  began_ = db_.Exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  if (began_ && !done_) db_.Exec("ROLLBACK");
}

bool Transaction::Commit(std::string* error) {
  if (!began_ || done_) {
    if (error) *error = "no transaction is open";
    return false;
  }
  // A failed COMMIT leaves done_ false, so the destructor still rolls back.
  if (!db_.Exec("COMMIT", error)) return false;
  done_ = true;
  return true;
}

}  // namespace lapdash::server
