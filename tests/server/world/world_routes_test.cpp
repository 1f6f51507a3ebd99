// The world time and the reachability check, asked of the real server: the third line the game
// reads, LF only, with the clock shifted by --clock-shift, and the routes' methods.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <ctime>
#include <regex>

#include "server/support/server_process.h"
#include "support/temp_folder.h"

namespace lapdash::server {
namespace {

using lapdash::testing::ServerProcess;

// "YYYY-MM-DD" of now + shiftSeconds on the test's own UTC clock.
std::string UtcDate(long shiftSeconds) {
  // The shift is applied to the seconds before the calendar conversion, so month and year ends
  // come out right.
  const std::time_t now = std::time(nullptr) + shiftSeconds;
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
  return text;
}

// Skips two line feeds and returns the text up to the next: "a\nb\nc\nd" gives "c". The body must
// hold at least two line feeds; if no third follows, substr stops at the end of the body.
std::string ThirdLine(const std::string& body) {
  std::size_t start = 0;
  for (int i = 0; i < 2; ++i)
    start = body.find('\n', start) + 1;
  return body.substr(start, body.find('\n', start) - start);
}

TEST(WorldRoutes, DatetimeLineFollowsTheShiftedClock) {
  const std::regex datetime(R"(datetime: (\d{4}-\d{2}-\d{2})T\d{2}:\d{2}:\d{2}\.\d{6}\+00:00)");
  // The shift is a start option, so each value needs its own server and folder. A shift of 366
  // days always lands in a later year, even from the first day of a leap year.
  for (const long shift : {0L, 86400L, -86400L, 366L * 86400}) {
    SCOPED_TRACE(shift);
    lapdash::testing::TempFolder folder("world");
    std::string error;
    auto server =
        ServerProcess::Start(folder.Path(), {"--clock-shift", std::to_string(shift)}, error);
    ASSERT_TRUE(server) << error;
    httplib::Client client(server->Host(), server->Port());
    // The date is taken on both sides of the request, so the server's reading falls between them.
    const std::string before = UtcDate(shift);
    const auto answer = client.Get("/api/ip.txt");
    const std::string after = UtcDate(shift);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    // Compared as a prefix, which leaves room for a charset after the type.
    EXPECT_EQ(answer->get_header_value("Content-Type").rfind("text/plain", 0), 0u);
    EXPECT_EQ(answer->body.find('\r'), std::string::npos);
    const std::string line = ThirdLine(answer->body);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, datetime)) << line;
    // Tolerant of a midnight between the two readings of the test's clock.
    EXPECT_TRUE(match[1] == before || match[1] == after) << line << " vs " << before;
    // Pins the fixed columns: "datetime: " takes 10 characters and the century two more, so in
    // "datetime: 2030-05-17T..." position 12 starts "30-05-17".
    EXPECT_EQ(line.substr(12, 8), match[1].str().substr(2));
    // The line feeds on both sides require a whole line, not a match inside a longer one.
    EXPECT_NE(answer->body.find("\nclient_ip: 127.0.0.1\n"), std::string::npos) << answer->body;
    EXPECT_NE(answer->body.find("\ntimezone: UTC\n"), std::string::npos);
  }
}

TEST(WorldRoutes, ReadOnlyRoutesAnswerGetAndHeadAndIgnoreQueries) {
  lapdash::testing::TempFolder folder("world");
  std::string error;
  auto server = ServerProcess::Start(folder.Path(), {}, error);
  ASSERT_TRUE(server) << error;
  httplib::Client client(server->Host(), server->Port());
  struct Case {
    std::string method;
    std::string path;
    int status;
  };
  const std::vector<Case> cases = {
      {"GET", "/", 200},
      {"HEAD", "/", 200},
      {"GET", "/?probe=1", 200},
      {"GET", "/api/ip.txt?cache=123", 200},
      {"HEAD", "/api/ip.txt", 200},
      {"POST", "/api/ip.txt", 405},
      {"DELETE", "/", 405},
      {"PUT", "/api/ip.txt", 405},
  };
  // All cases go to one server over one client, so a refused method must also leave the later
  // requests answerable.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    httplib::Result answer = c.method == "GET"    ? client.Get(c.path.c_str())
                             : c.method == "HEAD" ? client.Head(c.path.c_str())
                             : c.method == "POST" ? client.Post(c.path.c_str(), "", "text/plain")
                             : c.method == "PUT"  ? client.Put(c.path.c_str(), "", "text/plain")
                                                  : client.Delete(c.path.c_str());
    // A 405 is still an answer; only a failed exchange, such as a dropped connection, stops the
    // test here.
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    if (c.method == "HEAD") {
      EXPECT_TRUE(answer->body.empty());
    }
    // Of the cases above, only "/?probe=1" matches, so the body check shows that a query on the
    // root path still gets the plain reachability text.
    if (c.method == "GET" && c.path.starts_with("/?")) {
      EXPECT_EQ(answer->body, "lapdash-server is up\n");
    }
  }
}

}  // namespace
}  // namespace lapdash::server
