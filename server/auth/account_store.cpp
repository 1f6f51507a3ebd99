#include "server/auth/account_store.h"

#include "server/core/secret.h"
#include "server/core/sqlite.h"
#include "server/core/store.h"

namespace lapdash::server::auth {

AccountStore::AccountStore(std::unique_ptr<SqlConnection> db) : db_(std::move(db)) {}
AccountStore::~AccountStore() = default;

std::unique_ptr<AccountStore> AccountStore::Open(const std::filesystem::path& file,
                                                 std::string& error) {
  std::unique_ptr<SqlConnection> db = Sqlite::Open(file, error);
  if (!db) return nullptr;
  auto store = Open(std::move(db), error);
  if (!store) error = file.string() + ": " + error;
  return store;
}

std::unique_ptr<AccountStore> AccountStore::Open(std::unique_ptr<SqlConnection> db,
                                                 std::string& error) {
  std::string why;
  // PostgreSQL has no rowid: a serial column keeps the order of making instead.
  const bool sqlite = db->Kind() == SqlConnection::Engine::Sqlite;
  if (!db->SetUp(sqlite ? "CREATE TABLE IF NOT EXISTS accounts("
                          " id TEXT PRIMARY KEY, name TEXT NOT NULL, email TEXT NOT NULL UNIQUE,"
                          " created INTEGER NOT NULL);"
                        : "CREATE TABLE IF NOT EXISTS accounts("
                          " id TEXT PRIMARY KEY, name TEXT NOT NULL, email TEXT NOT NULL UNIQUE,"
                          " created INTEGER NOT NULL, added BIGSERIAL);",
                 why)) {
    error = "cannot set up the accounts (" + why + ")";
    return nullptr;
  }
  return std::unique_ptr<AccountStore>(new AccountStore(std::move(db)));
}

std::vector<Account> AccountStore::List(std::size_t limit, std::size_t& total) {
  std::lock_guard lock(mutex_);
  Statement count(*db_, "SELECT COUNT(*) FROM accounts");
  total = count.Step() ? static_cast<std::size_t>(count.Int(0)) : 0;
  Statement query(*db_,
                  db_->Kind() == SqlConnection::Engine::Sqlite
                      ? "SELECT id, name, email FROM accounts ORDER BY created DESC, rowid DESC "
                        "LIMIT ?"
                      : "SELECT id, name, email FROM accounts ORDER BY created DESC, added DESC "
                        "LIMIT ?");
  query.Bind(1, static_cast<std::int64_t>(limit));
  std::vector<Account> accounts;
  while (query.Step())
    accounts.push_back({query.Text(0), query.Text(1), query.Text(2)});
  return accounts;
}

std::optional<Account> AccountStore::Find(const std::string& id) {
  std::lock_guard lock(mutex_);
  Statement query(*db_, "SELECT id, name, email FROM accounts WHERE id = ?");
  query.Bind(1, id);
  if (!query.Step()) return std::nullopt;
  return Account{query.Text(0), query.Text(1), query.Text(2)};
}

std::optional<Account> AccountStore::AddOrUpdate(const std::string& name, const std::string& email,
                                                 std::int64_t now) {
  std::lock_guard lock(mutex_);
  // The look-up and the write that depends on it belong to one transaction. Each early return
  // below leaves without reaching Commit.
  Transaction transaction(*db_);
  if (!transaction.Began()) return std::nullopt;
  Statement find(*db_, "SELECT id FROM accounts WHERE email = ?");
  find.Bind(1, email);
  Account account{find.Step() ? find.Text(0) : std::string(), name, email};
  // A failed Step leaves the id empty, just as an unknown address does. Without this check a
  // storage error would go on to the insert.
  if (find.Failed()) return std::nullopt;
  if (account.id.empty()) {
    account.id = RandomToken(16);
    Statement insert(*db_, "INSERT INTO accounts(id, name, email, created) VALUES(?, ?, ?, ?)");
    insert.Bind(1, account.id).Bind(2, name).Bind(3, email).Bind(4, now);
    if (!insert.Run()) return std::nullopt;
  } else {
    // Only the name changes: the id stays stable for whoever holds it, and created keeps the
    // account's place in List.
    Statement update(*db_, "UPDATE accounts SET name = ? WHERE id = ?");
    update.Bind(1, name).Bind(2, account.id);
    if (!update.Run()) return std::nullopt;
  }
  if (!transaction.Commit()) return std::nullopt;
  return account;
}

}  // namespace lapdash::server::auth
