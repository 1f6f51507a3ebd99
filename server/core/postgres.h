// A PostgreSQL connection (libpqxx) with the engine-neutral statements and transactions of
// core/sql.h: "?" and "?N" parameters become "$N", each distinct statement is prepared once per
// connection, and a write transaction takes a transaction-scoped advisory lock so that every
// instance serving the same database writes one at a time, as SQLite's writer does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "server/core/sql.h"

namespace lapdash::server {

// The advisory locks the stores take, one per store, the same numbers in every instance.
enum class StoreLock : std::int64_t {
  Schema = 0x6c6170640001,  // creating the tables
  Tree = 0x6c6170640002,    // the database's writes
  Auth = 0x6c6170640003,    // users, accounts, refresh tokens
  Keys = 0x6c6170640004,    // the signing key rings
};

class Postgres : public SqlConnection {
 public:
  // Connects to uri (a libpq connection URI). Null with error set to one line when it cannot;
  // the line never holds the password.
  static std::unique_ptr<Postgres> Open(const std::string& uri, StoreLock lock, std::string& error);
  ~Postgres() override;
  Postgres(const Postgres&) = delete;
  Postgres& operator=(const Postgres&) = delete;

  Engine Kind() const override { return Engine::Postgres; }
  bool Exec(std::string_view sql, std::string* error = nullptr) override;
  std::string LastError() const override;
  std::unique_ptr<SqlCursor> Prepare(std::string_view sql) override;
  bool BeginWrite(std::string* error = nullptr) override;
  // Runs schema in one transaction under the schema lock, so instances starting together do
  // not race to make the same tables; SQLite's INTEGER becomes BIGINT (times and counts are
  // 64-bit) and WITHOUT ROWID goes.
  bool SetUp(std::string_view schema, std::string& error) override;

  struct Impl;

 private:
  explicit Postgres(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// sql with "?" and "?N" parameters written "$N" (text in quotes is left alone).
std::string PostgresParameters(std::string_view sql);

}  // namespace lapdash::server
