#include "server/support/test_store.h"

#include <pqxx/pqxx>

#include "server/auth/session_token.h"
#include "server/core/postgres.h"
#include "server/core/store_uri.h"
#include "server/support/postgres_process.h"

namespace lapdash::testing {

std::string StoreKindName(const ::testing::TestParamInfo<StoreKind>& info) {
  return info.param == StoreKind::Sqlite ? "Sqlite" : "Postgres";
}

bool TestStore::Make(StoreKind kind, std::string& error) {
  kind_ = kind;
  if (kind == StoreKind::Sqlite) return true;
  PostgresProcess* pg = PostgresProcess::Shared(error);
  if (!pg) return false;
  uri_ = pg->NewDatabase(error);
  passwordFile_ = pg->PasswordFile();
  password_ = pg->Password();
  return !uri_.empty();
}

std::vector<std::string> TestStore::Args() const {
  if (!IsPostgres()) return {};
  return {"--store", uri_, "--store-password-file", passwordFile_.string()};
}

std::string TestStore::Uri() const {
  return IsPostgres() ? server::WithStorePassword(uri_, password_) : std::string();
}

std::unique_ptr<server::auth::KeyRing> TestStore::Keys(const std::string& ring,
                                                       const std::filesystem::path& dataDir,
                                                       std::string& error) const {
  if (!IsPostgres()) {
    return server::auth::KeyRing::Open(
        ring == "session" ? server::auth::SessionKeyFolder(dataDir) : dataDir / "keys" / ring,
        error);
  }
  auto db = server::Postgres::Open(Uri(), server::StoreLock::Keys, error);
  if (!db) return nullptr;
  return server::auth::KeyRing::Open(std::move(db), ring, keyPassphrase_, error);
}

std::string TestStore::TableText(const std::string& table) const {
  pqxx::connection connection(Uri());
  pqxx::nontransaction work(connection);
  const auto rows = work.exec("SELECT t::text FROM " + connection.quote_name(table) + " t");
  std::string text;
  for (const auto& row : rows) {
    text += row[0].c_str();
    text += '\n';
  }
  return text;
}

}  // namespace lapdash::testing
