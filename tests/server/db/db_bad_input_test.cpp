// Bad input to the database, one table: paths, query options, bodies and methods the server
// refuses with a 4xx, storing nothing. Each case is sent with the admin credential (which may
// write CONSTANTS), so only the input makes it fail.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server/db/db_fixture.h"

namespace lapdash::server::db {
namespace {

using nlohmann::json;

// Sends one raw HTTP request (so the target goes out byte for byte) and answers the status.
int RawStatus(int port, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  std::size_t sent = 0;
  while (sent < request.size()) {
    // The server may refuse a large body early and close the connection. MSG_NOSIGNAL turns the
    // next write into an error return, where SIGPIPE would end the whole test program; the loop
    // then stops and the answer is still read.
    const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string answer;
  char buffer[4096];
  // Only the status line is needed, so reading stops at the first line break, or when the server
  // closes or the read fails.
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
    if (answer.find("\r\n") != std::string::npos) break;
  }
  close(fd);
  // The prefix takes 9 characters and the status the next 3, hence the minimum of 12: "HTTP/1.1
  // 400 Bad Request" gives 400. A shorter answer or another prefix gives -1, which no case
  // expects.
  if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) return -1;
  return std::stoi(answer.substr(9, 3));
}

TEST(DbBadInput, EachIsRefusedAndNothingIsStored) {
  lapdash::testing::TempFolder folder("db");
  // The temporary stream is destroyed at the end of this statement, which writes out and closes
  // the file before the server is started with it.
  std::ofstream(folder.Path() / "admin.key") << kAdmin;
  std::string error;
  auto server = lapdash::testing::ServerProcess::Start(
      folder.Path() / "data", {"--admin-key-file", (folder.Path() / "admin.key").string()}, error);
  ASSERT_TRUE(server) << error;
  const std::string auth = std::string("auth=") + kAdmin;

  // CONSTANTS counts as a key too, so 32 more make 33, the depth that nearTheEdge reaches only
  // together with its body.
  std::string deep = "/CONSTANTS";
  for (int i = 0; i < 32; ++i)
    deep += "/k";
  // The 33 arrays are opened and closed in balance, so the text is valid JSON and only its depth
  // can be refused.
  std::string nested;
  for (int i = 0; i < 33; ++i)
    nested += "[";
  for (int i = 0; i < 33; ++i)
    nested += "]";
  std::string nearTheEdge = "/CONSTANTS";  // 31 keys: a body nested 2 deep would make 33
  for (int i = 0; i < 30; ++i)
    nearTheEdge += "/k";

  struct Case {
    std::string name;
    std::string method;
    std::string target;  // as sent, byte for byte
    std::string body;
    int status;
  };
  // Some bodies are less plain than they look. The escaped u0001 is legal JSON and becomes a
  // control character only once parsed; the bytes C3 28 are not UTF-8, since C3 needs a
  // continuation byte after it. The large body is 1,100,002 bytes with its quotes, past the
  // 1,048,576 of 1 MiB.
  const std::vector<Case> cases = {
      {"dot-dot", "PUT", "/CONSTANTS/../x.json", "1", 400},
      {"dot", "PUT", "/CONSTANTS/./x.json", "1", 400},
      {"empty key", "PUT", "/CONSTANTS//x.json", "1", 400},
      {"trailing slash", "PUT", "/CONSTANTS/.json", "1", 400},
      {"encoded dot", "PUT", "/CONSTANTS/%2e%2e/x.json", "1", 400},
      {"encoded dot upper", "PUT", "/CONSTANTS/%2E%2E/x.json", "1", 400},
      {"encoded slash", "PUT", "/CONSTANTS%2fx.json", "1", 400},
      {"encoded slash upper", "PUT", "/CONSTANTS%2Fx.json", "1", 400},
      {"double-encoded dot", "PUT", "/CONSTANTS/%252e%252e/x.json", "1", 400},
      {"double-encoded slash", "PUT", "/CONSTANTS%252fx.json", "1", 400},
      {"encoded NUL", "PUT", "/CONSTANTS/a%00b.json", "1", 400},
      {"encoded line break", "PUT", "/CONSTANTS/a%0Ab.json", "1", 400},
      {"encoded DEL", "PUT", "/CONSTANTS/a%7Fb.json", "1", 400},
      {"raw tab", "PUT", "/CONSTANTS/a\tb.json", "1", 400},
      {"bad escape", "PUT", "/CONSTANTS/a%zzb.json", "1", 400},
      {"cut escape", "PUT", "/CONSTANTS/a%2.json", "1", 400},
      {"not UTF-8", "PUT", "/CONSTANTS/a%FFb.json", "1", 400},
      {"dollar", "PUT", "/CONSTANTS/$x.json", "1", 400},
      {"hash", "PUT", "/CONSTANTS/a%23b.json", "1", 400},
      {"brackets", "PUT", "/CONSTANTS/a[0].json", "1", 400},
      {"encoded dot inside a key", "PUT", "/CONSTANTS/a%2Eb.json", "1", 400},
      {"too long", "PUT", "/CONSTANTS/" + std::string(760, 'a') + ".json", "1", 400},
      {"too deep", "PUT", deep + ".json", "1", 400},
      {"far too long", "GET", "/CONSTANTS/" + std::string(8000, 'a') + ".json", "", 400},
      {"unknown option", "GET", "/CONSTANTS.json?orderBy=x", "", 400},
      {"unknown option on write", "PUT", "/CONSTANTS/x.json?shallow=true", "1", 400},
      {"bad print", "GET", "/CONSTANTS.json?print=loud", "", 400},
      {"option without value", "GET", "/CONSTANTS.json?print", "", 400},
      {"auth twice", "GET", "/CONSTANTS.json?auth=a&auth=b", "", 400},
      {"not JSON", "PUT", "/CONSTANTS/x.json", "{nope", 400},
      {"two values", "PUT", "/CONSTANTS/x.json", "1 2", 400},
      {"empty body", "PUT", "/CONSTANTS/x.json", "", 400},
      {"nested too deep", "PUT", "/CONSTANTS/x.json", nested, 400},
      {"deep path plus body", "PUT", nearTheEdge + ".json", R"({"a":{"b":1}})", 400},
      {"dot in a body key", "PUT", "/CONSTANTS/x.json", R"({"a.b":1})", 400},
      {"slash in a body key", "PUT", "/CONSTANTS/x.json", R"({"a":{"b/c":1}})", 400},
      {"dollar in a body key", "PATCH", "/CONSTANTS.json", R"({"$x":1})", 400},
      {"empty body key", "PUT", "/CONSTANTS/x.json", R"({"":1})", 400},
      {"control character in a body key", "PUT", "/CONSTANTS/x.json", "{\"a\\u0001\":1}", 400},
      {"PATCH of no object", "PATCH", "/CONSTANTS.json", "[1,2]", 400},
      {"POST of nothing", "POST", "/CONSTANTS.json", "null", 400},
      {"number out of range", "PUT", "/CONSTANTS/x.json", "1e999", 400},
      {"bad UTF-8 in a body", "PUT", "/CONSTANTS/x.json", "\"\xC3\x28\"", 400},
      {"body over 1 MiB", "PUT", "/CONSTANTS/x.json", "\"" + std::string(1100000, 'a') + "\"", 413},
      {"OPTIONS", "OPTIONS", "/CONSTANTS.json", "", 405},
      {"HEAD", "HEAD", "/CONSTANTS.json", "", 405},
      {"TRACE", "TRACE", "/CONSTANTS.json", "", 405},
      {"CONNECT", "CONNECT", "/CONSTANTS.json", "", 405},
      {"unknown method", "BREW", "/CONSTANTS.json", "", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The credential joins the options a target already has: /CONSTANTS.json?print goes out as
    // /CONSTANTS.json?print&auth=..., so print still has no value.
    const std::string target =
        c.target + (c.target.find('?') == std::string::npos ? "?" : "&") + auth;
    std::string request = c.method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                          "Connection: close\r\nContent-Type: application/json\r\n";
    // These four go out without a length, as their cases have no body. The other methods state one
    // even when it is 0, so the empty PUT arrives as a complete request with an empty body.
    if (c.method != "GET" && c.method != "HEAD" && c.method != "OPTIONS" && c.method != "TRACE") {
      request += "Content-Length: " + std::to_string(c.body.size()) + "\r\n";
    }
    request += "\r\n" + c.body;
    EXPECT_EQ(RawStatus(server->Port(), request), c.status);
  }
  // Nothing of it was stored.
  httplib::Client client(server->Host(), server->Port());
  // One read at the top of the tree the cases aim at finds any value that slipped in below it;
  // null is the answer when nothing is stored there.
  auto all = client.Get("/CONSTANTS.json?" + auth);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->body, "null");
  // And the log lines stay one short line each, without the credential.
  for (const auto& line : server->Lines()) {
    // Every request carried the credential in its target, so a line that logged the options would
    // show it.
    EXPECT_EQ(line.find(kAdmin), std::string::npos) << line;
    // The case with 8000 characters in its path tests this bound: a line quoting that target in
    // full would be far longer than 300.
    EXPECT_LT(line.size(), 300u);
  }
}

}  // namespace
}  // namespace lapdash::server::db
