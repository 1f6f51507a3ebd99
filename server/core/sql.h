// The storage engines' common face: a connection that runs SQL, prepared statements with
// positional parameters ("?" or "?N") and a write transaction that rolls back unless committed.
// SQLite in the data folder (core/sqlite.h) and PostgreSQL (core/postgres.h) both give it, so
// the services' stores are written once. One connection is used by one thread at a time; its
// owner holds the lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace lapdash::server {

// One prepared statement of a connection, as an engine runs it.
class SqlCursor {
 public:
  virtual ~SqlCursor() = default;
  virtual bool Ok() const = 0;
  virtual void Bind(int index, std::string_view text) = 0;
  virtual void Bind(int index, std::int64_t value) = 0;
  virtual void BindNull(int index) = 0;
  // True while a row is there; false at the end or on a failure (Failed()).
  virtual bool Step() = 0;
  virtual bool Failed() const = 0;
  virtual void Reset() = 0;
  virtual std::string Text(int column) const = 0;
  virtual std::int64_t Int(int column) const = 0;
  virtual bool IsNull(int column) const = 0;
};

class SqlConnection {
 public:
  enum class Engine { Sqlite, Postgres };
  virtual ~SqlConnection() = default;
  virtual Engine Kind() const = 0;
  // Runs one or more statements without results; false with error set on failure.
  virtual bool Exec(std::string_view sql, std::string* error = nullptr) = 0;
  // The connection's last error message.
  virtual std::string LastError() const = 0;
  virtual std::unique_ptr<SqlCursor> Prepare(std::string_view sql) = 0;
  // Opens a transaction that writes: it holds the store's write lock from its start (SQLite's
  // BEGIN IMMEDIATE; on PostgreSQL an advisory lock shared by every instance), so what it reads
  // stays true until it commits.
  virtual bool BeginWrite(std::string* error = nullptr) = 0;
  // Makes the tables of schema (SQLite's words: CREATE ... IF NOT EXISTS, INTEGER) when missing.
  virtual bool SetUp(std::string_view schema, std::string& error) = 0;
};

class Statement {
 public:
  Statement(SqlConnection& db, std::string_view sql) : db_(db), cursor_(db.Prepare(sql)) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Whether the statement compiled.
  bool Ok() const { return cursor_->Ok(); }
  // Binds by 1-based index; the text is copied.
  Statement& Bind(int index, std::string_view text) {
    cursor_->Bind(index, text);
    return *this;
  }
  Statement& Bind(int index, std::int64_t value) {
    cursor_->Bind(index, value);
    return *this;
  }
  Statement& BindNull(int index) {
    cursor_->BindNull(index);
    return *this;
  }
  // Steps once: true while a row is there. After false, Failed() tells an error from the end.
  bool Step() { return cursor_->Step(); }
  bool Failed() const { return cursor_->Failed(); }
  // The connection's message for the last failure.
  std::string Error() const { return db_.LastError(); }
  // Steps to the end; true when no error came.
  bool Run() {
    while (Step()) {
    }
    return !Failed();
  }
  // Ready for new bindings and steps.
  void Reset() { cursor_->Reset(); }

  std::string Text(int column) const { return cursor_->Text(column); }
  std::int64_t Int(int column) const { return cursor_->Int(column); }
  bool IsNull(int column) const { return cursor_->IsNull(column); }

 private:
  SqlConnection& db_;
  std::unique_ptr<SqlCursor> cursor_;
};

// A write transaction from construction; ROLLBACK on destruction unless Commit succeeded.
class Transaction {
 public:
  explicit Transaction(SqlConnection& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool Began() const { return began_; }
  bool Commit(std::string* error = nullptr);

 private:
  SqlConnection& db_;
  bool began_ = false;
  bool done_ = false;
};

}  // namespace lapdash::server
