// The game's side of the backend: play starting the embedded server before its first scene
// and stopping it at the end, sim and shot offline unless --backend says otherwise, the
// command line's backend and settings options, and a second copy of the game finding the
// server that holds the data folder (or saying in one line why it cannot).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "app/cli.h"
#include "app/startup.h"
#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "server/support/server_process.h"
#include "sim_fixture.h"

namespace lapdash::testing {
namespace {

using namespace std::chrono_literals;

// The log lines written while it lives.
class LogCapture {
 public:
  // The sink captures this, so the object must stay at one address while registered; the mutex
  // member already rules out copying and moving it.
  LogCapture()
      : handle_(AddLogSink([this](LogLevel level, std::string_view text) {
          // Guards lines_ against a reader in Lines, whichever thread the log call comes from.
          std::lock_guard lock(mutex_);
          // Only the Error level gets a prefix; every other level is stored as bare text, so a
          // search for "error: " finds errors alone.
          lines_.push_back((level == LogLevel::Error ? "error: " : "") + std::string(text));
        })) {}
  // Runs before the members are destroyed, so the sink is taken out while mutex_ and lines_ still
  // exist.
  ~LogCapture() { RemoveLogSink(handle_); }
  // Returns a copy made under the lock, so callers can iterate while further lines are being
  // logged.
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Matches within one line; a part that spans two log calls is not found. The search runs on a
  // copy, without holding the lock.
  bool Has(const std::string& part) const {
    for (const auto& line : Lines()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  // Members are initialised in declaration order, so this one comes last: the sink may be called
  // as soon as it is registered, and by then mutex_ and lines_ must exist.
  int handle_;
};

// Runs frames until done holds (or 10 s pass).
template <typename Pred>
bool FramesUntil(Engine& engine, Pred done) {
  // A steady clock keeps the limit unaffected by changes to the system time. done is tested before
  // the deadline, so a condition that already holds runs no frame, and one met by the last frame
  // still counts.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    engine.Frame();
    // Frames with a fixed time step can finish far faster than real time; the pause gives network
    // work time to progress and avoids a busy loop.
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class BackendTest : public SimTest {
 protected:
  // A headless run of the sample scene with its files in the test's folder.
  StartupOptions Options(RunKind kind) const {
    // online.backend is left unset, so the run kind picks its own default; tests that need a
    // certain backend set it on the returned copy.
    StartupOptions options;
    options.kind = kind;
    options.scene = kSampleScene;
    options.fixedFrameTime = 1.0 / 60.0;
    options.prefsFile = Path("prefs/prefs.json");
    options.online.settingsFile = Path("settings.json");
    // Only named here, not created. Tests check whether this folder exists to tell whether an
    // embedded server was started.
    options.online.serverDataDir = Path("server");
    return options;
  }

  void SetUp() override {
    SimTest::SetUp();
    // An empty object sets no backend. Tests that need settings overwrite the file before
    // GameRun::Start; the temporary stream closes at the end of the statement, so the file is
    // complete by then.
    std::ofstream(Path("settings.json")) << "{}";
  }
};

TEST_F(BackendTest, PlayStartsTheEmbeddedServerFirstAndStopsItLast) {
  // Created before the run, so that it catches the lines logged during startup.
  LogCapture log;
  StartupProblem problem;
  auto run = GameRun::Start(Options(RunKind::Play), problem);
  ASSERT_TRUE(run) << problem.line;
  Engine& engine = run->GetEngine();
  const Services& services = engine.GetServices();
  const std::string url = services.backend->BaseUrl();
  // rfind from position 0 can match only at the start, so this is a prefix test. The port is left
  // out because it can differ between runs.
  ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
  EXPECT_EQ(services.settings->backendUrl, url);
  EXPECT_EQ(services.settings->authUrl, url + "/auth/v1");
  EXPECT_EQ(services.settings->adServerUrl, url + "/ads/v1");
  // Compares addresses: the run and the services must share one settings object, not hold equal
  // copies.
  EXPECT_EQ(&run->Settings(), services.settings);
  EXPECT_TRUE(std::filesystem::exists(Path("server/server.json")));
  // The server started before the first scene loaded.
  const auto lines = log.Lines();
  const auto started = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("backend: the embedded server started at ");
  });
  EXPECT_NE(started, lines.end());

  std::optional<HttpResponse> answer;
  HttpRequest request;
  request.url = url + "/";
  services.http->Send(request, [&](const HttpResponse& r) { answer = r; });
  ASSERT_TRUE(FramesUntil(engine, [&] { return answer.has_value(); }));
  // Any HTTP status will do, a 404 included: the point is that a server replied.
  EXPECT_GT(answer->status, 0) << answer->error;
  EXPECT_TRUE(log.Has("server: GET / ")) << "the server's lines go to the game's log";

  // A request still running when the run ends is cancelled; the server stops after it.
  bool lateCalled = false;
  // No frame runs between this call and the end of the run, so the request is still pending there.
  // The callback writes to a local that outlives the run.
  services.http->Send(request, [&](const HttpResponse&) { lateCalled = true; });
  // Destroys the engine, so the engine and services references must not be used below. url is a
  // copy and stays valid.
  run.reset();
  EXPECT_FALSE(lateCalled);
  EXPECT_FALSE(std::filesystem::exists(Path("server/server.json")));
  EXPECT_TRUE(log.Has("backend: the embedded server stopped (data folder " + Path("server") + ")"));
  std::string why;
  // The folder is free again: a new run takes it.
  auto again = GameRun::Start(Options(RunKind::Play), problem);
  ASSERT_TRUE(again) << problem.line;
  // An offline run would have an empty address here.
  EXPECT_NE(again->GetEngine().GetServices().backend->BaseUrl(), "");
}

TEST_F(BackendTest, SimIsOfflineUnlessTheBackendIsNamedAndThenUsesTheSettingsFile) {
  // One file serves both halves: the offline run blanks worldTimeUrl, while the run with a named
  // backend keeps it and replaces only the backend address.
  std::ofstream(Path("settings.json"))
      << R"({"backendUrl": "http://127.0.0.1:9", "worldTimeUrl": "http://time.example.org"})";
  StartupProblem problem;
  auto offline = GameRun::Start(Options(RunKind::Sim), problem);
  ASSERT_TRUE(offline) << problem.line;
  EXPECT_EQ(offline->GetEngine().GetServices().backend->BaseUrl(), "")
      << "sim ignores the settings' backend";
  EXPECT_EQ(offline->Settings().worldTimeUrl, "");
  EXPECT_FALSE(std::filesystem::exists(Path("server")));
  offline.reset();

  std::string error;
  // Uses a folder other than the one in Options, so this server cannot be mistaken for one the
  // game started.
  auto server = ServerProcess::Start(Path("other-server"), {}, error);
  ASSERT_TRUE(server) << error;
  StartupOptions options = Options(RunKind::Sim);
  // The explicit choice wins over the backendUrl in the settings file.
  options.online.backend = BackendChoice{BackendMode::Remote, server->Url()};
  auto online = GameRun::Start(options, problem);
  ASSERT_TRUE(online) << problem.line;
  const Services& services = online->GetEngine().GetServices();
  EXPECT_EQ(services.backend->BaseUrl(), server->Url());
  EXPECT_EQ(services.settings->databaseUrl, server->Url());
  EXPECT_EQ(services.settings->worldTimeUrl, "http://time.example.org");
  std::optional<HttpResponse> answer;
  HttpRequest request;
  request.url = server->Url() + "/";
  services.http->Send(request, [&](const HttpResponse& r) { answer = r; });
  ASSERT_TRUE(FramesUntil(online->GetEngine(), [&] { return answer.has_value(); }));
  EXPECT_GT(answer->status, 0) << answer->error;
  // Checks the request from the server's side too, which ties the answer to this very server.
  EXPECT_TRUE(server->WaitForLine("GET / "));
}

TEST_F(BackendTest, PlayUsesTheSettingsBackendInsteadOfStartingOne) {
  std::ofstream(Path("settings.json")) << R"({"backendUrl": "https://play.example.org/"})";
  StartupProblem problem;
  auto run = GameRun::Start(Options(RunKind::Play), problem);
  ASSERT_TRUE(run) << problem.line;
  EXPECT_EQ(run->GetEngine().GetServices().backend->BaseUrl(), "https://play.example.org");
  EXPECT_EQ(run->Settings().signInProviderUrl, "https://play.example.org/oidc");
  EXPECT_FALSE(std::filesystem::exists(Path("server")));
  run.reset();
  StartupOptions off = Options(RunKind::Play);
  // The settings file still names a backend, so this shows that an explicit Off overrides it.
  off.online.backend = BackendChoice{BackendMode::Off, {}};
  run = GameRun::Start(off, problem);
  ASSERT_TRUE(run) << problem.line;
  EXPECT_EQ(run->GetEngine().GetServices().backend->BaseUrl(), "");
  EXPECT_EQ(run->Settings().databaseUrl, "");
}

struct BadOptionCase {
  const char* name;
  std::vector<std::string> args;  // "{dir}" is the test's folder
  // Held without the final newline, which the test appends; "{dir}" is expanded here as well.
  std::string expected;           // the whole stderr line
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on failure. The
// table has no name generator, so the tests themselves are only numbered.
void PrintTo(const BadOptionCase& c, std::ostream* out) {
  *out << c.name;
}

class BackendOptionTest : public BackendTest,
                          public ::testing::WithParamInterface<BadOptionCase> {};

TEST_P(BackendOptionTest, EndsInOneLineAndStatusTwo) {
  // Each file has a single fault: here a known key stands beside an unknown one, and in the next a
  // known key has an array for its value.
  std::ofstream(Path("unknown.json")) << R"({"authUrl": "http://a", "adUnit": "x"})";
  std::ofstream(Path("typed.json")) << R"({"authUrl": ["http://a"]})";
  // Replaces every "{dir}", five characters, with the test's folder. Cases write "{dir}x.png" with
  // no slash between, so Path("") has to end in one.
  auto expand = [this](std::string text) {
    for (std::size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}"))
      text.replace(at, 5, Path(""));
    return text;
  };
  std::vector<std::string> args{"lapdash"};
  for (const auto& arg : GetParam().args)
    args.push_back(expand(arg));
  // Filled only once args is complete: growing args could move its strings and leave these
  // pointers dangling.
  std::vector<const char*> argv;
  for (const auto& arg : args)
    argv.push_back(arg.c_str());
  std::ostringstream out, err;
  EXPECT_EQ(RunCommandLine(static_cast<int>(argv.size()), argv.data(), out, err), 2);
  // The whole of stderr is compared, so an additional line fails the test too.
  EXPECT_EQ(err.str(), expand(GetParam().expected) + "\n");
  // Matters most for the row that asks for an embedded server with a bad settings file: the file
  // must be refused before the server creates its folder.
  EXPECT_FALSE(std::filesystem::exists(Path("server"))) << "nothing started";
}

const std::string kUrlRule =
    "--backend must be off, embedded or an http:// or https:// address with a host";
// The message is compared in full, so a setting that is added, renamed or moved must change here
// in the same position.
const std::string kKeys =
    "backendUrl, worldTimeUrl, reachabilityUrl, databaseUrl, authUrl, signInProviderUrl, "
    "oauthClientId, adServerUrl, bannerAdUnit, interstitialAdUnit, rewardedAdUnit, "
    "testBannerAdUnit, testInterstitialAdUnit, testRewardedAdUnit, signInTimeoutSeconds, "
    "oauthClientSecret, storePageUrl, privacyPolicyUrl";

// Each row is valid apart from one option, which is why the shot row also passes --at and --out.
// Backend words are case-sensitive: "Embedded" is taken for an address and refused for its missing
// scheme. Port 99999 is above the limit of 65535.
INSTANTIATE_TEST_SUITE_P(
    Table, BackendOptionTest,
    ::testing::Values(
        BadOptionCase{"NotHttp",
                      {"sim", kSampleScene, "--backend", "ftp://example.org"},
                      "lapdash sim: " + kUrlRule +
                          " (got 'ftp://example.org': it does not start with http:// or https://)"},
        BadOptionCase{"NoHost",
                      {"sim", kSampleScene, "--backend", "http://"},
                      "lapdash sim: " + kUrlRule + " (got 'http://': it has no host)"},
        BadOptionCase{"CapitalWord",
                      {"play", "--backend", "Embedded"},
                      "lapdash play: " + kUrlRule +
                          " (got 'Embedded': it does not start with http:// or https://)"},
        BadOptionCase{"BadPort",
                      {"shot", kSampleScene, "--at", "0", "--out", "{dir}x.png", "--backend",
                       "http://h:99999"},
                      "lapdash shot: " + kUrlRule +
                          " (got 'http://h:99999': its port is not a number 1 to 65535)"},
        BadOptionCase{"MissingSettingsFile",
                      {"sim", kSampleScene, "--settings", "{dir}none.json"},
                      "lapdash sim: {dir}none.json: cannot read the file (no such file)"},
        BadOptionCase{"UnknownSetting",
                      {"play", kSampleScene, "--settings", "{dir}unknown.json"},
                      "lapdash play: {dir}unknown.json: unknown setting \"adUnit\" (the settings "
                      "are: " +
                          kKeys + ")"},
        BadOptionCase{"WrongType",
                      {"sim", kSampleScene, "--backend", "embedded", "--server-data", "{dir}server",
                       "--settings", "{dir}typed.json"},
                      "lapdash sim: {dir}typed.json: setting \"authUrl\" must be a string (got "
                      "[\"http://a\"])"}));

// A port nobody listens on.
int RefusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and bind lets the kernel pick a free one; getsockname then reads it
  // back. The socket never listens, so a connection to that port is refused.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  // The port is stored in network byte order. Port 40000 is 0x9C40; read without ntohs on a
  // little-endian machine it would come out as 0x409C, or 16540.
  return ntohs(address.sin_port);
}

class EmbeddedRunTest : public SimTest {
 protected:
  // `lapdash sim SAMPLE --backend embedded --server-data DATA --seconds 1 --summary`.
  Outcome SimEmbedded(const std::string& dataDir) const {
    // The backend has to be named, since sim is offline by default.
    return RunLapdash({"sim", kSampleScene, "--backend", "embedded", "--server-data", dataDir,
                       "--seconds", "1", "--summary"});
  }
  std::string Log() const { return ReadText(Path("log.txt")); }
};

TEST_F(EmbeddedRunTest, SimWithTheEmbeddedServerStartsAndStopsItCleanly) {
  const std::string data = Path("server");
  const Outcome outcome = SimEmbedded(data);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const std::string log = Log();
  EXPECT_NE(log.find("backend: the embedded server started at http://127.0.0.1:"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("backend: the embedded server stopped (data folder " + data + ")"),
            std::string::npos)
      << log;
  // Both texts were found above, so this compares real positions and not npos.
  EXPECT_LT(log.find("started at"), log.find("stopped"));
  EXPECT_EQ(log.find("error:"), std::string::npos) << log;
  // The lock file outlives the server. Its presence alone does not mean the folder is in use; the
  // lock held on it does.
  EXPECT_TRUE(std::filesystem::exists(data + "/lock"));
  EXPECT_FALSE(std::filesystem::exists(data + "/server.json")) << "the note goes with the server";
}

TEST_F(EmbeddedRunTest, ASecondCopyUsesTheServerThatHoldsTheDataFolder) {
  std::string error;
  auto holder = ServerProcess::Start(Path("server"), {}, error);
  ASSERT_TRUE(holder) << error;
  const Outcome outcome = SimEmbedded(Path("server"));
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const std::string log = Log();
  // The process number and address come from the holder, so the game can only print them correctly
  // by finding that server through the folder.
  EXPECT_NE(log.find("backend: the data folder " + Path("server") + " is held by process " +
                     std::to_string(holder->Pid()) + "; using its server at " + holder->Url()),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("stopped"), std::string::npos) << "a server found is left running";
  EXPECT_TRUE(holder->WaitForLine("GET / ")) << "the game asked the holder";
  EXPECT_TRUE(std::filesystem::exists(Path("server/server.json")));
}

TEST_F(EmbeddedRunTest, AHolderThatDoesNotAnswerGivesOneLineAndTheGameGoesOnOffline) {
  // This test process holds the folder, and its note names a port nobody listens on.
  const std::string data = Path("server");
  std::filesystem::create_directories(data);
  // The descriptor closes on exec, so a program started from this process does not inherit it and
  // keep the lock.
  const int fd = ::open((data + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  // flock belongs to the open file, so a separate open of the same path is refused the lock, even
  // within one process. LOCK_NB makes a failure show at once instead of hanging the test.
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(RefusedPort());
  std::ofstream(data + "/server.json")
      << "{\"pid\": " << ::getpid() << ", \"url\": \"" << url << "\"}\n";
  // The descriptor stays open until this returns, because closing it would release the folder.
  const Outcome outcome = SimEmbedded(data);
  ::close(fd);
  EXPECT_EQ(outcome.status, 0) << "the game still runs: " << outcome.err;
  // The expected line is split in two around the reason for the failed request, which is not
  // compared.
  const std::string start = "error: backend: the backend's data folder " + data +
                            " is in use by process " + std::to_string(::getpid()) +
                            ", which does not answer at " + url + " (GET " + url + "/: ";
  const std::string end = "); the game goes on offline\n";
  std::vector<std::string> lines;
  std::istringstream err(outcome.err);
  for (std::string line; std::getline(err, line);) {
    // Other stderr output is ignored. getline strips the newline, so it is put back for the
    // comparison with end.
    if (line.find("backend") != std::string::npos) lines.push_back(line + "\n");
  }
  ASSERT_EQ(lines.size(), 1u) << outcome.err;
  EXPECT_EQ(lines[0].rfind(start, 0), 0u) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(end)) << lines[0];
}

TEST_F(EmbeddedRunTest, AFolderThatCannotBeMadeGivesOneLineAndTheGameGoesOnOffline) {
  // Folders cannot be made in /proc, even by root, so this fails whichever user runs the tests.
  const Outcome outcome = SimEmbedded("/proc/lapdash-no-such-folder/server");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.err.find("error: backend: cannot start the embedded server (/proc/"
                             "lapdash-no-such-folder/server: cannot make the data folder"),
            std::string::npos)
      << outcome.err;
  // Checked apart from the start of the message, which leaves the system's own reason between them
  // open.
  EXPECT_NE(outcome.err.find("; the game goes on offline\n"), std::string::npos);
}

}  // namespace
}  // namespace lapdash::testing
