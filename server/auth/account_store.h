// The provider's accounts (DATA/auth/accounts.sqlite): each a stable id (the subject of the ID
// tokens it signs), a display name and an e-mail address, unique per address. The provider has
// no passwords: it stands in for a big provider's accounts on a machine without them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lapdash::server {
class SqlConnection;
}

namespace lapdash::server::auth {

struct Account {
  std::string id;
  std::string name;
  std::string email;
};

class AccountStore {
 public:
  // Opens (creating) the store file; null with error set to one line when it cannot.
  static std::unique_ptr<AccountStore> Open(const std::filesystem::path& file, std::string& error);
  // The same on a connection of any engine (the tables made when missing).
  static std::unique_ptr<AccountStore> Open(std::unique_ptr<SqlConnection> db, std::string& error);
  ~AccountStore();

  // The newest accounts first, at most limit of them, and how many there are in all.
  std::vector<Account> List(std::size_t limit, std::size_t& total);
  std::optional<Account> Find(const std::string& id);
  // The account of the address (its name replaced by name: the newest name given wins), or a
  // new one. Name and e-mail must have been checked (account_fields.h). None on a storage error.
  std::optional<Account> AddOrUpdate(const std::string& name, const std::string& email,
                                     std::int64_t now);

 private:
  explicit AccountStore(std::unique_ptr<SqlConnection> db);
  std::mutex mutex_;
  std::unique_ptr<SqlConnection> db_;
};

}  // namespace lapdash::server::auth
