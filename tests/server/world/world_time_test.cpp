// The world-time text for fixed instants: the date the game reads from the third line, and the
// calendar fields around it at the edges (before 1970, leap years, ISO weeks, the year range).
#include "server/world/world_time.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace lapdash::server::world {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

TEST(WorldTime, CalendarFieldsForFixedInstants) {
  struct Case {
    std::int64_t micros;
    std::string datetime;
    int dayOfWeek;
    int dayOfYear;
    int week;
  };
  const std::vector<Case> cases = {
      {1798119900LL * 1000000 + 123456, "2026-12-24T13:45:00.123456+00:00", 4, 358, 52},
      {0, "1970-01-01T00:00:00.000000+00:00", 4, 1, 1},
      // One microsecond before 1970: the fraction stays positive, the date is the day before.
      {-1, "1969-12-31T23:59:59.999999+00:00", 3, 365, 1},
      // A leap year's last day, in the first ISO week of the next year.
      {1735689599LL * 1000000 + 999999, "2024-12-31T23:59:59.999999+00:00", 2, 366, 1},
      {1609416000LL * 1000000, "2020-12-31T12:00:00.000000+00:00", 4, 366, 53},
      // Past the four-digit years: held at the last instant that keeps four digits.
      {400000000000LL * 1000000, "9999-12-31T23:59:59.999999+00:00", 5, 365, 52},
      {-40000000000LL * 1000000, "1000-01-01T00:00:00.000000+00:00", 3, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.datetime);
    const std::string text = WorldTimeText(c.micros, "10.0.0.7");
    EXPECT_EQ(text.find('\r'), std::string::npos);
    ASSERT_EQ(text.back(), '\n');
    const auto lines = Lines(text);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "abbreviation: UTC");
    EXPECT_EQ(lines[1], "client_ip: 10.0.0.7");
    EXPECT_EQ(lines[2], "datetime: " + c.datetime);
    // What the game reads: YY-MM-DD at index 12..19 of the third line.
    EXPECT_EQ(lines[2].substr(12, 8), c.datetime.substr(2, 8));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "utc_datetime: " + c.datetime), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "day_of_week: " + std::to_string(c.dayOfWeek)),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "day_of_year: " + std::to_string(c.dayOfYear)),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "week_number: " + std::to_string(c.week)),
              lines.end());
  }
}

TEST(WorldTime, UnixTimeLineIsTheWholeSecondsFloored) {
  const struct {
    std::int64_t micros;
    std::string line;
  } cases[] = {{1798119900LL * 1000000 + 999999, "unixtime: 1798119900"}, {-1, "unixtime: -1"}};
  for (const auto& c : cases) {
    const auto lines = Lines(WorldTimeText(c.micros, "::1"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.line;
  }
}

}  // namespace
}  // namespace lapdash::server::world
