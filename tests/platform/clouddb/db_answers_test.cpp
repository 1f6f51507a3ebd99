// The reader of a read's answer: any JSON value as compact text, null as a missing node, and
// the bodies it refuses with one line (leaving the snapshot as it was).
#include "platform/clouddb/db_answers.h"

#include <gtest/gtest.h>

namespace lapdash {
namespace {

TEST(DbAnswers, AReadsAnswerBecomesASnapshot) {
  struct Case {
    const char* body;
    bool exists;
    const char* json;
  };
  for (const Case& c : {Case{"null", false, "null"}, Case{" 5 ", true, "5"},
                        Case{R"({ "coin" : 1, "rD" : "x" })", true, R"({"coin":1,"rD":"x"})"},
                        Case{R"("text")", true, R"("text")"}}) {
    SCOPED_TRACE(c.body);
    DataSnapshot snapshot;
    std::string error;
    ASSERT_TRUE(ReadSnapshotAnswer(c.body, snapshot, error)) << error;
    EXPECT_EQ(snapshot.exists, c.exists);
    EXPECT_EQ(snapshot.json, c.json);
  }
}

TEST(DbAnswers, BadAnswersAreRefusedAndChangeNothing) {
  const std::string deep = std::string(65, '[') + std::string(65, ']');
  struct Case {
    std::string body;
    const char* why;  // in the error, after "the answer is not JSON"
  };
  for (const Case& c :
       {Case{"", "unexpected end of input"}, Case{"{\"a\":", "unexpected end of input"},
        Case{"1 2", "unexpected number literal"}, Case{deep, "nest more than 64 levels deep"}}) {
    SCOPED_TRACE(c.body);
    DataSnapshot snapshot;
    snapshot.exists = true;
    snapshot.json = "kept";
    std::string error;
    EXPECT_FALSE(ReadSnapshotAnswer(c.body, snapshot, error));
    EXPECT_EQ(error.rfind("the answer is not JSON (", 0), 0u) << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    EXPECT_EQ(snapshot.json, "kept");
  }
  EXPECT_EQ(ReadDatabaseError(R"({"error":"Permission denied"})"), "Permission denied");
  EXPECT_EQ(ReadDatabaseError(R"({"error":{"x":1}})"), "");
  EXPECT_EQ(ReadDatabaseError("<html>"), "");
}

}  // namespace
}  // namespace lapdash
