// The authentication service's answers read into plain values: signInWithIdp, token and the
// error body. Each reader takes the answer's body as sent from outside and either fills its
// value or says in one line why the body is not one (never throws).
#pragma once

#include <string>
#include <string_view>

namespace lapdash {

// What a sign-in or a refresh gives.
struct AuthSession {
  std::string userId;
  std::string displayName;  // sign-in only (a refresh keeps the one before)
  std::string email;        // sign-in only
  std::string sessionToken;
  std::string refreshToken;
  double expiresInSeconds = 0;  // the session token's lifetime from the answer on
};

// The body of a 200 answer of POST /auth/v1/signInWithIdp: "localId", "idToken",
// "refreshToken", "expiresIn" (seconds, as a string of digits), "displayName" and "email"
// (strings; may be missing or empty).
bool ReadSignInAnswer(std::string_view body, AuthSession& session, std::string& error);

// The body of a 200 answer of POST /auth/v1/token: "user_id", "id_token", "refresh_token",
// "expires_in".
bool ReadRefreshAnswer(std::string_view body, AuthSession& session, std::string& error);

// The service's error code of an error answer ({"error":{"code":N,"message":"CODE"}}), or
// empty when the body is not one. Only the code's shape is trusted: at most 64 of A-Z, 0-9, _.
std::string ReadAuthErrorCode(std::string_view body);

}  // namespace lapdash
