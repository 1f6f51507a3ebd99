#include "server/core/postgres.h"

#include <map>
#include <optional>
#include <pqxx/pqxx>
#include <vector>

#include "server/core/store_uri.h"

namespace lapdash::server {

namespace {

constexpr const char* kLost = "the connection to the store was lost inside a transaction";

// libpq's messages end in a line break and may run over several lines: one line is kept.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

}  // namespace

std::string PostgresParameters(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 8);
  int next = 1;
  char quote = 0;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (quote) {
      out += c;
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      out += c;
      continue;
    }
    if (c != '?') {
      out += c;
      continue;
    }
    std::size_t end = i + 1;
    while (end < sql.size() && sql[end] >= '0' && sql[end] <= '9')
      ++end;
    out += '$';
    if (end > i + 1) {
      out.append(sql.substr(i + 1, end - i - 1));
      i = end - 1;
    } else {
      out += std::to_string(next++);
    }
  }
  return out;
}

struct Postgres::Impl {
  std::string uri;
  std::unique_ptr<pqxx::connection> connection;
  std::int64_t lockKey = 0;
  std::string lastError;
  std::map<std::string, std::string> prepared;  // SQL text -> statement name, this connection's
  bool inTransaction = false;
  // The connection dropped inside a transaction: everything but ROLLBACK fails until then, so
  // that a COMMIT on the new connection cannot seem to keep writes the old one lost.
  bool lostTransaction = false;

  // The statement's name on this connection, prepared on first use.
  const std::string& Prepared(const std::string& text) {
    auto it = prepared.find(text);
    if (it == prepared.end()) {
      const std::string name = "lapdash_" + std::to_string(prepared.size() + 1);
      connection->prepare(name, text);
      it = prepared.emplace(text, name).first;
    }
    return it->second;
  }

  // Runs work, and once more on a new connection when the old one was found dropped (the
  // server restarted or failed over) outside a transaction; inside one the transaction is lost
  // anyway, and the caller's rollback and retry decide.
  template <typename Work>
  void WithConnection(Work work) {
    // A connection lost while the server was away is made again here (or this throws again).
    if (!connection) Reconnect();
    try {
      work();
    } catch (const pqxx::broken_connection&) {
      if (inTransaction) {
        inTransaction = false;
        lostTransaction = true;
        Reconnect();
        throw;
      }
      Reconnect();
      work();
    }
  }

  // Throws, leaving no connection, while the server cannot be reached.
  void Reconnect() {
    prepared.clear();
    connection.reset();
    connection = std::make_unique<pqxx::connection>(uri);
  }
};

namespace {

class PostgresCursor : public SqlCursor {
 public:
  PostgresCursor(Postgres::Impl& db, std::string_view sql)
      : db_(db), text_(PostgresParameters(sql)) {
    // Prepared now so that a statement that does not compile says so at once.
    try {
      db_.WithConnection([&] { db_.Prepared(text_); });
      ok_ = true;
    } catch (const std::exception& e) {
      db_.lastError = OneLine(e.what());
      failed_ = true;
    }
  }

  bool Ok() const override { return ok_; }
  void Bind(int index, std::string_view text) override { Slot(index) = std::string(text); }
  void Bind(int index, std::int64_t value) override { Slot(index) = std::to_string(value); }
  void BindNull(int index) override { Slot(index).reset(); }

  bool Step() override {
    if (!ok_) return false;
    if (!ran_ && db_.lostTransaction) {
      db_.lastError = kLost;
      failed_ = true;
      ran_ = true;
    }
    if (!ran_) {
      ran_ = true;
      std::vector<const char*> values;
      values.reserve(params_.size());
      for (const auto& p : params_)
        values.push_back(p ? p->c_str() : nullptr);
      try {
        db_.WithConnection([&] {
          const std::string& name = db_.Prepared(text_);
          pqxx::nontransaction work(*db_.connection);
          result_ = work.exec_prepared(name, pqxx::prepare::make_dynamic_params(values));
        });
      } catch (const std::exception& e) {
        db_.lastError = OneLine(e.what());
        failed_ = true;
        return false;
      }
      row_ = -1;
    }
    if (failed_) return false;
    ++row_;
    return row_ < static_cast<long>(result_.size());
  }
  bool Failed() const override { return failed_; }
  void Reset() override {
    params_.clear();
    result_.clear();
    ran_ = false;
    failed_ = !ok_;
    row_ = -1;
  }
  std::string Text(int column) const override {
    const auto field = result_[static_cast<pqxx::result::size_type>(row_)][column];
    return field.is_null() ? std::string() : std::string(field.c_str(), field.size());
  }
  std::int64_t Int(int column) const override {
    const auto field = result_[static_cast<pqxx::result::size_type>(row_)][column];
    if (field.is_null()) return 0;
    std::int64_t value = 0;
    field.to(value);
    return value;
  }
  bool IsNull(int column) const override {
    return result_[static_cast<pqxx::result::size_type>(row_)][column].is_null();
  }

 private:
  std::optional<std::string>& Slot(int index) {
    const auto at = static_cast<std::size_t>(index < 1 ? 0 : index - 1);
    if (params_.size() <= at) params_.resize(at + 1);
    return params_[at];
  }

  Postgres::Impl& db_;
  std::string text_;
  bool ok_ = false;
  std::vector<std::optional<std::string>> params_;
  pqxx::result result_;
  bool ran_ = false;
  bool failed_ = false;
  long row_ = -1;
};

}  // namespace

Postgres::Postgres(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Postgres::~Postgres() = default;

std::unique_ptr<Postgres> Postgres::Open(const std::string& uri, StoreLock lock,
                                         std::string& error) {
  auto impl = std::make_unique<Impl>();
  impl->lockKey = static_cast<std::int64_t>(lock);
  impl->uri = uri;
  try {
    impl->connection = std::make_unique<pqxx::connection>(uri);
  } catch (const std::exception& e) {
    error = MaskStoreUri(uri) + ": cannot connect (" + OneLine(e.what()) + ")";
    return nullptr;
  }
  return std::unique_ptr<Postgres>(new Postgres(std::move(impl)));
}

bool Postgres::Exec(std::string_view sql, std::string* error) {
  if (impl_->lostTransaction) {
    if (sql == "ROLLBACK") {
      impl_->lostTransaction = false;
      return true;
    }
    impl_->lastError = kLost;
    if (error) *error = impl_->lastError;
    return false;
  }
  try {
    impl_->WithConnection([&] {
      pqxx::nontransaction work(*impl_->connection);
      work.exec(std::string(sql));
    });
    // The transaction's state, for whether a dropped connection may be tried again.
    if (sql == "BEGIN") impl_->inTransaction = true;
    if (sql == "COMMIT" || sql == "ROLLBACK") impl_->inTransaction = false;
    return true;
  } catch (const std::exception& e) {
    impl_->lastError = OneLine(e.what());
    if (error) *error = impl_->lastError;
    if (sql == "COMMIT" || sql == "ROLLBACK") impl_->inTransaction = false;
    return false;
  }
}

std::string Postgres::LastError() const {
  return impl_->lastError;
}

std::unique_ptr<SqlCursor> Postgres::Prepare(std::string_view sql) {
  return std::make_unique<PostgresCursor>(*impl_, sql);
}

bool Postgres::BeginWrite(std::string* error) {
  if (!Exec("BEGIN", error)) return false;
  if (Exec("SELECT pg_advisory_xact_lock(" + std::to_string(impl_->lockKey) + ")", error)) {
    return true;
  }
  Exec("ROLLBACK");
  return false;
}

bool Postgres::SetUp(std::string_view sqliteSchema, std::string& error) {
  std::string schema(sqliteSchema);
  for (auto [from, to] : {std::pair<std::string_view, std::string_view>{" INTEGER", " BIGINT"},
                          {" WITHOUT ROWID", ""}}) {
    for (auto at = schema.find(from); at != std::string::npos; at = schema.find(from, at)) {
      schema.replace(at, from.size(), to);
      at += to.size();
    }
  }
  const std::string sql = "BEGIN; SELECT pg_advisory_xact_lock(" +
                          std::to_string(static_cast<std::int64_t>(StoreLock::Schema)) + "); " +
                          std::string(schema) + "; COMMIT;";
  if (Exec(sql, &error)) return true;
  Exec("ROLLBACK");
  return false;
}

}  // namespace lapdash::server
