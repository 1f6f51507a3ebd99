// The ID tokens this server signs for a signed-in user: RS256 JWTs with the fixed issuer
// "lapdash-auth", the game's client id as audience, the user id as subject and a short life.
// The database checks every request's token with CheckSessionToken.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "server/auth/key_ring.h"

namespace lapdash::server::auth {

inline constexpr const char* kSessionIssuer = "lapdash-auth";

// Where the session signing keys live under the data folder.
std::filesystem::path SessionKeyFolder(const std::filesystem::path& dataDir);

struct SessionClaims {
  std::string uid;
  std::string name;
  std::string email;
};

// A token for the user, valid from now (Unix seconds) for lifetime seconds.
std::string MintSessionToken(const KeyRing& keys, const SessionClaims& user,
                             std::string_view clientId, std::int64_t now, std::int64_t lifetime);

// The user id of a valid token: signature, issuer, audience and expiry checked against now.
// False with why set to a short reason otherwise.
bool CheckSessionToken(const KeyRing& keys, std::string_view token, std::string_view clientId,
                       std::int64_t now, std::string& uid, std::string& why);

// Unix seconds now, by the system clock.
std::int64_t UnixNow();

}  // namespace lapdash::server::auth
