// The authentication service's users and refresh tokens (DATA/auth/users.sqlite). A user is one
// provider subject, with a stable random id of 28 letters and digits (a valid database key).
// Refresh tokens are kept only as their SHA-256; each refresh revokes the token used and hands
// out the next of its family, and a revoked token presented again revokes its whole family
// (a stolen token then stops working for thief and owner alike).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lapdash::server {
class SqlConnection;
}

namespace lapdash::server::auth {

struct User {
  std::string uid;
  std::string name;
  std::string email;
};

// A refresh token just made, and its user.
struct IssuedRefresh {
  User user;
  std::string refreshToken;
};

enum class RefreshProblem { None, Invalid, Expired, StorageError };

inline constexpr std::int64_t kRefreshTokenSeconds = 30 * 24 * 3600;

class UserStore {
 public:
  static std::unique_ptr<UserStore> Open(const std::filesystem::path& file, std::string& error);
  // The same on a connection of any engine (the tables made when missing).
  static std::unique_ptr<UserStore> Open(std::unique_ptr<SqlConnection> db, std::string& error);
  ~UserStore();

  // The user of the provider's subject (name and e-mail brought up to date), made when new, with a
  // new refresh token of a new family. None on a storage error.
  std::optional<IssuedRefresh> SignIn(const std::string& provider, const std::string& subject,
                                      const std::string& name, const std::string& email,
                                      std::int64_t now);
  // Swaps a good refresh token for the next one of its family.
  RefreshProblem Refresh(const std::string& refreshToken, std::int64_t now, IssuedRefresh& out);
  // Revokes the token if it is known; whether storage worked.
  bool Revoke(const std::string& refreshToken);

 private:
  explicit UserStore(std::unique_ptr<SqlConnection> db);
  bool AddToken(const std::string& uid, const std::string& family, std::int64_t now,
                std::string& token);
  std::mutex mutex_;
  std::unique_ptr<SqlConnection> db_;
};

// 28 characters from A-Z a-z 0-9, from the secure generator.
std::string RandomUserId();

}  // namespace lapdash::server::auth
