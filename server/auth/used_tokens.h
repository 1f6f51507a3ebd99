// The provider ID tokens already turned into a session, remembered (as their SHA-256) until they
// expire, so a token caught on its way (or a second call of the same app) signs in once only.
// Kept in memory: the tokens live minutes. Instances sharing a PostgreSQL store keep them in
// its pending_sign_ins table (UseStore), so a token spent on one is spent on all.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace lapdash::server {
class SqlConnection;
}

namespace lapdash::server::auth {

class UsedTokens {
 public:
  enum class Use { First, Again, Full };
  // Records token, good until expires (Unix seconds); whether it was new. Full when too many
  // unexpired tokens are held to record another (refused rather than forgotten).
  Use Record(std::string_view token, std::int64_t expires, std::int64_t now);
  UsedTokens();
  ~UsedTokens();
  // Records in db (shared by instances) from now on; false with error set when it cannot.
  bool UseStore(std::unique_ptr<SqlConnection> db, std::string& error);

 private:
  std::mutex mutex_;
  std::map<std::string, std::int64_t> expiries_;  // by Sha256Hex of the token
  std::int64_t lastSweep_ = 0;
  std::unique_ptr<SqlConnection> db_;
};

}  // namespace lapdash::server::auth
