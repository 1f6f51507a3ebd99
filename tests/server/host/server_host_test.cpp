// The standalone server's start, stop, data-folder lock, request log and command line.
#include <gtest/gtest.h>
#include <httplib.h>

#include "server/host/options.h"
#include "server/support/server_process.h"
#include "support/temp_folder.h"

namespace lapdash::server {
namespace {

using lapdash::testing::ServerProcess;

TEST(ServerHost, StartsLogsEachRequestWithoutItsQueryAndStopsOnSigterm) {
  lapdash::testing::TempFolder folder("server");
  std::string error;
  // The error text holds the child's own output when the start fails, so streaming it shows why.
  auto server = ServerProcess::Start(folder.Path() / "data", {}, error);
  ASSERT_TRUE(server) << error;
  httplib::Client client(server->Host(), server->Port());
  auto answer = client.Get("/nothing-here?auth=SECRET-TOKEN");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 404);
  // The log line reaches this process through a pipe and a reader thread, so it may come after the
  // HTTP answer. Waiting for it first also gives the loop below the logged request to search;
  // without the wait it could pass on output that lacks it.
  ASSERT_TRUE(server->WaitForLine("GET /nothing-here 404"));
  for (const auto& line : server->Lines())
    EXPECT_EQ(line.find("SECRET-TOKEN"), std::string::npos);
  // Zero means the process ended itself after SIGTERM; death by the signal would give 128 + 15 =
  // 143.
  EXPECT_EQ(server->Stop(), 0);
  EXPECT_TRUE(server->WaitForLine("lapdash-server stopped"));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "data" / "server.json"));
}

TEST(ServerHost, SecondServerOnTheSameDataFolderSaysWhoHoldsIt) {
  lapdash::testing::TempFolder folder("server");
  std::string error;
  auto first = ServerProcess::Start(folder.Path(), {}, error);
  ASSERT_TRUE(first) << error;
  auto second = ServerProcess::Start(folder.Path(), {}, error);
  EXPECT_FALSE(second);
  // Start folds the second process's output into its error, so the refusal is searched for inside
  // a longer text. The first server must still be running here, because Pid() turns to -1 once it
  // has been stopped.
  EXPECT_NE(error.find("in use by another server (process " + std::to_string(first->Pid())),
            std::string::npos)
      << error;
}

TEST(ServerHost, BadCommandLinesEndInOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  // Every case but the first passes --data, so the missing folder cannot be what gets reported.
  // The ports cover a number above the range (70000) and digits followed by a letter (8x).
  const std::vector<Case> cases = {
      {{}, "--data is required"},
      {{"--data", "d", "--listen", "localhost"}, "expected HOST:PORT"},
      {{"--data", "d", "--listen", "127.0.0.1:70000"}, "port from 0 to 65535"},
      {{"--data", "d", "--listen", "127.0.0.1:8x"}, "port from 0 to 65535"},
      {{"--data", "d", "--listen", "[::1"}, "expected [ADDRESS]:PORT"},
      {{"--data", "d", "--ads", "sometimes"}, "--ads"},
      {{"--data", "d", "--tls-cert", "/nonexistent.pem"}, "--tls-cert"},
      {{"--data", "d", "--threads", "0"}, "--threads"},
      {{"--data", "d", "--key-rotation-hours", "0"}, "--key-rotation-hours"},
      {{"--data", "d", "--auth-code-seconds", "601"}, "--auth-code-seconds"},
  };
  for (const auto& c : cases) {
    ServerArgs args;
    std::string error;
    EXPECT_FALSE(ParseServerArgs(c.args, args, error));
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace lapdash::server
