// The readers of the authentication service's answers: what a good answer gives, and the
// bodies each refuses with one line (leaving the session it was given as it was).
#include "platform/cloudauth/auth_answers.h"

#include <gtest/gtest.h>

namespace lapdash {
namespace {

// Literal answer bodies are fed to the readers for sign-in, token refresh and service errors, and
// the session, the result and the exact error text are compared. The two session readers return
// whether the answer was usable, filling the session on success and the error line on failure. The
// error code reader has no failure result: it gives an empty string for whatever it cannot take as
// a code.
TEST(AuthAnswers, ASignInAnswerGivesTheUserAndTheSession) {
  AuthSession session;
  std::string error;
  ASSERT_TRUE(ReadSignInAnswer(
      R"({"displayName":"Ada","email":"a@example.com","expiresIn":"3600","idToken":"s.t.x",)"
      R"("localId":"U1","refreshToken":"R1","extra":[1]})",
      session, error))
      << error;
  EXPECT_EQ(session.userId, "U1");
  EXPECT_EQ(session.displayName, "Ada");
  EXPECT_EQ(session.email, "a@example.com");
  EXPECT_EQ(session.sessionToken, "s.t.x");
  EXPECT_EQ(session.refreshToken, "R1");
  EXPECT_EQ(session.expiresInSeconds, 3600);
  // Name and address may be missing.
  ASSERT_TRUE(ReadSignInAnswer(
      R"({"expiresIn":"60","idToken":"s","localId":"U","refreshToken":"R"})", session, error));
  // The same session still held "Ada" from the first answer, so a missing name must clear the old
  // value and not leave it in place.
  EXPECT_EQ(session.displayName, "");
}

TEST(AuthAnswers, BadAnswersAreRefusedWithOneLineAndChangeNothing) {
  const std::string good = R"("expiresIn":"60","idToken":"s","localId":"U","refreshToken":"R")";
  struct Case {
    const char* body;
    const char* error;
  };
  // Each body departs from a usable answer, and the expected line names the field at fault. A
  // lifetime must be a positive number: "soon", "0" and -5 are all refused with the same line. An
  // optional field such as email may be absent but not of the wrong type.
  const Case cases[] = {
      {"", "the answer is not JSON"},
      {"{", "the answer is not JSON"},
      {"[1]", "the answer is not a JSON object"},
      {R"({"expiresIn":"60","idToken":"s","refreshToken":"R"})", "the answer has no \"localId\""},
      {R"({"expiresIn":"60","idToken":"s","localId":7,"refreshToken":"R"})",
       "\"localId\" in the answer is not a string"},
      {R"({"expiresIn":"60","idToken":"","localId":"U","refreshToken":"R"})",
       "\"idToken\" in the answer is empty or too long"},
      {R"({"expiresIn":"60","idToken":"s","localId":"U/../x","refreshToken":"R r"})",
       "\"refreshToken\" in the answer holds a character a token cannot"},
      {R"({"expiresIn":"soon","idToken":"s","localId":"U","refreshToken":"R"})",
       "\"expiresIn\" in the answer is not a lifetime in seconds"},
      {R"({"expiresIn":"0","idToken":"s","localId":"U","refreshToken":"R"})",
       "\"expiresIn\" in the answer is not a lifetime in seconds"},
      {R"({"expiresIn":-5,"idToken":"s","localId":"U","refreshToken":"R"})",
       "\"expiresIn\" in the answer is not a lifetime in seconds"},
      {R"({"expiresIn":"60","idToken":"s","localId":"U","refreshToken":"R","email":3})",
       "\"email\" in the answer is not a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    AuthSession session;
    // The marker would be overwritten if the reader filled in fields before it had checked the
    // whole answer.
    session.userId = "kept";
    std::string error;
    EXPECT_FALSE(ReadSignInAnswer(c.body, session, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(session.userId, "kept");
  }
}

TEST(AuthAnswers, ARefreshAnswerAndTheErrorCode) {
  AuthSession session;
  std::string error;
  // The refresh answer spells its fields with underscores, unlike the sign-in answer, so it has a
  // reader of its own.
  ASSERT_TRUE(ReadRefreshAnswer(
      R"({"expires_in":"3600","id_token":"s2","refresh_token":"R2","user_id":"U1"})", session,
      error))
      << error;
  EXPECT_EQ(session.sessionToken, "s2");
  EXPECT_EQ(session.refreshToken, "R2");
  // A new session token alone is not enough: without a refresh token the answer is refused.
  EXPECT_FALSE(
      ReadRefreshAnswer(R"({"expires_in":"3600","id_token":"s2","user_id":"U1"})", session, error));
  EXPECT_EQ(error, "the answer has no \"refresh_token\"");

  // The code is the text in error.message; the number beside it is not used for the result.
  EXPECT_EQ(ReadAuthErrorCode(R"({"error":{"code":400,"message":"INVALID_NONCE"}})"),
            "INVALID_NONCE");
  // In turn: no JSON, no error member, an error that is not an object, and two messages that do
  // not have the form of a code. Callers can test for the empty string in all of these cases.
  for (const char* body : {"", "{}", R"({"error":"x"})", R"({"error":{"message":"lower case"}})",
                           R"({"error":{"message":"A\nB"}})"}) {
    EXPECT_EQ(ReadAuthErrorCode(body), "") << body;
  }
}

}  // namespace
}  // namespace lapdash
