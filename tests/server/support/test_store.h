// The store a backend test runs on, as its parameter: SQLite in the data folder, or a fresh
// database on this test program's PostgreSQL server (postgres_process.h). The API tests run
// once for each.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "server/auth/key_ring.h"

namespace lapdash::testing {

enum class StoreKind { Sqlite, Postgres };

// "Sqlite" or "Postgres", for the tests' names.
std::string StoreKindName(const ::testing::TestParamInfo<StoreKind>& info);

// Every store, for INSTANTIATE_TEST_SUITE_P(Stores, SUITE, kEveryStore, StoreKindName).
inline const auto kEveryStore = ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres);

class TestStore {
 public:
  // Makes the store (a new database for PostgreSQL); false with error set.
  bool Make(StoreKind kind, std::string& error);
  StoreKind Kind() const { return kind_; }
  bool IsPostgres() const { return kind_ == StoreKind::Postgres; }
  // The server's arguments for it: none, or --store URI --store-password-file FILE.
  std::vector<std::string> Args() const;
  const std::string& Password() const { return password_; }
  // The URI with its password, for the test's own connections; empty for SQLite.
  std::string Uri() const;
  // The server's key ring ("provider" or "session"): its rows in the store, or its folder
  // under dataDir.
  std::unique_ptr<server::auth::KeyRing> Keys(const std::string& ring,
                                              const std::filesystem::path& dataDir,
                                              std::string& error) const;
  // The passphrase the server was given for its keys (--key-passphrase-file), for Keys.
  void SetKeyPassphrase(const std::string& passphrase) { keyPassphrase_ = passphrase; }
  // Every row of the table as text, joined (PostgreSQL only), to look for secrets in it.
  std::string TableText(const std::string& table) const;

 private:
  StoreKind kind_ = StoreKind::Sqlite;
  std::string uri_;  // without the password
  std::filesystem::path passwordFile_;
  std::string password_;
  std::string keyPassphrase_;
};

}  // namespace lapdash::testing
