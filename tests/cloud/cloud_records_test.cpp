// The cloud records' JSON: the new player's exact text, reading by keys, and the texts a record
// read refuses (not JSON, wrong types, out of the 32-bit range), leaving the record as it was.
#include "cloud/cloud_records.h"

#include <gtest/gtest.h>

namespace lapdash {
namespace {

TEST(CloudRecords, ANewPlayersRecordIsExactlyThisText) {
  EXPECT_EQ(UserToJson(User()), R"({"coin":0,"rD":""})");
  // Quotes inside the date must come out escaped, and a negative coin count is written as it is.
  EXPECT_EQ(UserToJson(User(-5, "24.12.2026 \"q\"")), R"({"coin":-5,"rD":"24.12.2026 \"q\""})");
  EXPECT_EQ(ConstantToJson(Constant{1000}), R"({"rewardAmount":1000})");
}

TEST(CloudRecords, RecordsAreReadByKey) {
  User user;
  std::string error;
  ASSERT_TRUE(UserFromJson(R"({"rD":"d","coin":2147483647,"other":[1]})", user, error)) << error;
  EXPECT_EQ(user, User(2147483647, "d"));
  // The same user still holds "d" from the read above, so the empty date shows that a read
  // replaces the whole record instead of merging into it.
  ASSERT_TRUE(UserFromJson(R"({"coin":-2147483648})", user, error));
  EXPECT_EQ(user, User(-2147483648, ""));  // a missing key: the new record's value
  std::optional<Constant> constant;
  ASSERT_TRUE(ConstantFromJson(R"({"rewardAmount":1000})", constant, error));
  EXPECT_EQ(constant, Constant{1000});
  ASSERT_TRUE(ConstantFromJson("null", constant, error));
  EXPECT_FALSE(constant);
  // Set to a value first, so that the empty text has something to clear. Both "null" and "" count
  // here as a successful read of no constant, while UserFromJson refuses "".
  constant = Constant{3};
  ASSERT_TRUE(ConstantFromJson("", constant, error));
  EXPECT_FALSE(constant);
}

TEST(CloudRecords, ABadRecordIsRefusedWithOneLineAndChangesNothing) {
  struct Case {
    const char* json;
    const char* error;
  };
  // The two out-of-range numbers lie one past the limits that RecordsAreReadByKey accepts.
  const Case cases[] = {
      {"", "the record is not JSON ()"},
      {"{\"coin\":", "the record is not JSON ({\"coin\":)"},
      {"[1,2]", "the record is not a JSON object ([1,2])"},
      {"7", "the record is not a JSON object (7)"},
      {R"({"coin":"2500"})", "\"coin\" is not a 32-bit integer (\"2500\")"},
      {R"({"coin":1.5})", "\"coin\" is not a 32-bit integer (1.5)"},
      {R"({"coin":2147483648})", "\"coin\" is not a 32-bit integer (2147483648)"},
      {R"({"coin":-2147483649})", "\"coin\" is not a 32-bit integer (-2147483649)"},
      {R"({"coin":null})", "\"coin\" is not a 32-bit integer (null)"},
      {R"({"coin":1,"rD":20261224})", "\"rD\" is not a string (20261224)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // Values unlike a new record's, so a reset shows as well as a partial write: in the last case
    // coin 1 is valid and only rD fails, yet coin must stay 42.
    User user(42, "kept");
    std::string error;
    EXPECT_FALSE(UserFromJson(c.json, user, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(user, User(42, "kept"));
  }
  std::optional<Constant> constant = Constant{9};
  std::string error;
  EXPECT_FALSE(ConstantFromJson(R"({"rewardAmount":"lots"})", constant, error));
  EXPECT_EQ(error, "\"rewardAmount\" is not a 32-bit integer (\"lots\")");
  // An array is refused, unlike "null", so the 9 outlasts both failed reads.
  EXPECT_FALSE(ConstantFromJson("[]", constant, error));
  EXPECT_EQ(constant, Constant{9});
}

}  // namespace
}  // namespace lapdash
