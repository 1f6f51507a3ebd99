// A small SQLite 3 wrapper: a connection opened for durable writes (WAL, full sync) with the
// engine-neutral statements and transactions of core/sql.h.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "server/core/sql.h"

struct sqlite3;

namespace lapdash::server {

class Sqlite : public SqlConnection {
 public:
  // Opens (creating) file in WAL mode with synchronous=FULL, so a committed transaction is on
  // disk when Commit returns. Null with error set to one line when it cannot.
  static std::unique_ptr<Sqlite> Open(const std::filesystem::path& file, std::string& error);
  ~Sqlite() override;
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;

  Engine Kind() const override { return Engine::Sqlite; }
  bool Exec(std::string_view sql, std::string* error = nullptr) override;
  std::string LastError() const override;
  std::unique_ptr<SqlCursor> Prepare(std::string_view sql) override;
  bool BeginWrite(std::string* error = nullptr) override { return Exec("BEGIN IMMEDIATE", error); }
  bool SetUp(std::string_view schema, std::string& error) override { return Exec(schema, &error); }
  sqlite3* Handle() const { return db_; }

 private:
  explicit Sqlite(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

}  // namespace lapdash::server
