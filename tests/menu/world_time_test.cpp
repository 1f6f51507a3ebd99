// The daily reward's reader of the world-time answer: the date is the third line's characters
// 12 to 19, and an answer too short for them gives no date.
#include <gtest/gtest.h>

#include <string>

#include "menu/date_manager.h"

namespace lapdash {
namespace {

TEST(WorldTimeDate, TheThirdLineGivesTheDateOrNothing) {
  struct Case {
    const char* name;
    std::string answer;
    std::string date;
  };
  const std::string label = "datetime: ";
  const Case cases[] = {
      {"Answer",
       "abbreviation: UTC\nclient_ip: 127.0.0.1\n" + label +
           "2026-12-24T13:45:00.123456+00:00\nday_of_week: 4\n",
       "26-12-24"},
      {"LastLineWithoutNewline", "a\nb\n" + label + "2027-01-05T00:00:00", "27-01-05"},
      {"CarriageReturnsStayWithTheirLines", "a\r\nb\r\n" + label + "2026-03-09T10:00:00\r\n",
       "26-03-09"},
      {"TwoLines", "a\nb", ""},
      {"ThirdLineOf19Characters", "a\nb\n" + label + "2026-12-2", ""},
      {"ThirdLineOf20Characters", "a\nb\n" + label + "2026-12-24", "26-12-24"},
      {"Empty", "", ""},
      {"OnlyNewlines", "\n\n\n\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WorldTimeDate(c.answer), c.date);
  }
}

}  // namespace
}  // namespace lapdash
