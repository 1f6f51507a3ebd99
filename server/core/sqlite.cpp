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

namespace {

class SqliteCursor : public SqlCursor {
 public:
  SqliteCursor(sqlite3* db, std::string_view sql) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
        SQLITE_OK) {
      sqlite3_finalize(stmt_);
      stmt_ = nullptr;
      failed_ = true;
    }
  }
  ~SqliteCursor() override { sqlite3_finalize(stmt_); }

  bool Ok() const override { return stmt_ != nullptr; }
  void Bind(int index, std::string_view text) override {
    if (stmt_) {
      sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
  }
  void Bind(int index, std::int64_t value) override {
    if (stmt_) sqlite3_bind_int64(stmt_, index, value);
  }
  void BindNull(int index) override {
    if (stmt_) sqlite3_bind_null(stmt_, index);
  }
  bool Step() override {
    if (!stmt_) return false;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) failed_ = true;
    return false;
  }
  bool Failed() const override { return failed_; }
  void Reset() override {
    if (!stmt_) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    failed_ = false;
  }
  std::string Text(int column) const override {
    const auto* text = sqlite3_column_text(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
                : std::string();
  }
  std::int64_t Int(int column) const override { return sqlite3_column_int64(stmt_, column); }
  bool IsNull(int column) const override {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<SqlCursor> Sqlite::Prepare(std::string_view sql) {
  return std::make_unique<SqliteCursor>(db_, sql);
}

}  // namespace lapdash::server
