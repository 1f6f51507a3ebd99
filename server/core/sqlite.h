// A small SQLite 3 wrapper: a connection opened for durable writes (WAL, full sync), prepared
// statements and a transaction that rolls back unless committed. One connection is used by one
// thread at a time; its owner holds the lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace lapdash::server {

class Sqlite {
 public:
  // Opens (creating) file in WAL mode with synchronous=FULL, so a committed transaction is on
  // disk when Commit returns. Null with error set to one line when it cannot.
  static std::unique_ptr<Sqlite> Open(const std::filesystem::path& file, std::string& error);
  ~Sqlite();
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;

  // Runs one or more statements without results; false with error set on failure.
  bool Exec(std::string_view sql, std::string* error = nullptr);
  // The connection's last error message.
  std::string LastError() const;
  sqlite3* Handle() const { return db_; }

 private:
  explicit Sqlite(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

class Statement {
 public:
  Statement(Sqlite& db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Whether the statement compiled.
  bool Ok() const { return stmt_ != nullptr; }
  // Binds by 1-based index; the text is copied.
  Statement& Bind(int index, std::string_view text);
  Statement& Bind(int index, std::int64_t value);
  Statement& BindNull(int index);
  // Steps once: true while a row is there. After false, Failed() tells an error from the end.
  bool Step();
  bool Failed() const { return failed_; }
  // The connection's message for the last failure.
  std::string Error() const { return db_.LastError(); }
  // Steps to the end; true when no error came.
  bool Run();
  // Ready for new bindings and steps.
  void Reset();

  std::string Text(int column) const;
  std::int64_t Int(int column) const;
  bool IsNull(int column) const;

 private:
  Sqlite& db_;
  sqlite3_stmt* stmt_ = nullptr;
  bool failed_ = false;
};

// BEGIN IMMEDIATE on construction; ROLLBACK on destruction unless Commit succeeded.
class Transaction {
 public:
  explicit Transaction(Sqlite& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool Began() const { return began_; }
  bool Commit(std::string* error = nullptr);

 private:
  Sqlite& db_;
  bool began_ = false;
  bool done_ = false;
};

}  // namespace lapdash::server
