// The sign-in kept between runs so that later starts sign in without asking: the provider's
// refresh token, for which provider and client, and the nonce its ID tokens carry. One JSON file
// readable only by the player (0600, in a 0700 folder), replaced whole on every write.
#pragma once

#include <string>

namespace lapdash {

struct StoredSignIn {
  std::string issuer;
  std::string clientId;
  std::string refreshToken;
  std::string nonce;
};

// $XDG_STATE_HOME/lapdash/sign-in.json, else ~/.local/state/lapdash/sign-in.json; empty when
// no home is known.
std::string DefaultStoredSignInPath();

// Reads the file at path. A missing file: true with found false. A file that is not such a
// record, or that others than the player may read: false with error set to one line naming
// the file (never its contents).
bool ReadStoredSignIn(const std::string& path, StoredSignIn& stored, bool& found,
                      std::string& error);

// Writes stored to path: a new 0600 file synced and renamed over the old one (its folder made
// 0700 when missing). False with error set.
bool WriteStoredSignIn(const std::string& path, const StoredSignIn& stored, std::string& error);

// Removes the file; a missing one is no error.
bool ForgetStoredSignIn(const std::string& path, std::string& error);

}  // namespace lapdash
