#include "game_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/startup.h"
#include "app/watch_path.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/res/image_file.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_system.h"

extern char** environ;

namespace lapdash::e2e {
namespace {

using Clock = std::chrono::steady_clock;

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && ::access((std::filesystem::path(dir) / name).c_str(), X_OK) == 0)
      return true;
  }
  return false;
}

std::vector<char*> Pointers(std::vector<std::string>& items) {
  std::vector<char*> out;
  for (auto& item : items)
    out.push_back(item.data());
  out.push_back(nullptr);
  return out;
}

// This process's environment with the entries of changes replacing or added.
std::vector<std::string> Environment(const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string key = entry.substr(0, entry.find('='));
    const bool replaced = std::any_of(changes.begin(), changes.end(), [&](const std::string& c) {
      return c.compare(0, key.size() + 1, key + "=") == 0;
    });
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), changes.begin(), changes.end());
  return env;
}

long StatusField(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, field.size() + 1, field + ":") == 0)
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  }
  return -1;
}

}  // namespace

std::string MissingTools() {
  std::string missing;
  for (const char* tool : {"Xvfb", "xdotool", "import", "node"}) {
    if (!OnPath(tool)) missing += std::string(missing.empty() ? "" : ", ") + tool;
  }
  const char* chromium = std::getenv("LAPDASH_CHROMIUM");
  const std::string chromiumPath = chromium && *chromium ? chromium : "/usr/bin/chromium";
  if (::access(chromiumPath.c_str(), X_OK) != 0)
    missing += std::string(missing.empty() ? "" : ", ") + chromiumPath;
  if (!std::filesystem::exists(std::string(LAPDASH_SOURCE_DIR) +
                               "/tests/browser/node_modules/playwright-core"))
    missing += std::string(missing.empty() ? "" : ", ") + "tests/browser's playwright-core";
  return missing;
}

CommandResult RunCommand(const std::vector<std::string>& argv, double seconds, std::string* err) {
  CommandResult result;
  int outPipe[2], errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return result;
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  std::vector<std::string> args = argv;
  std::vector<char*> pointers = Pointers(args);
  pid_t pid = -1;
  const int spawned =
      ::posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (spawned != 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    if (err) *err = argv[0] + ": cannot start (" + std::strerror(spawned) + ")";
    return result;
  }
  // Both pipes are drained while it runs, so a talkative command never blocks on a full pipe.
  std::string out, errText;
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  while (open > 0 && Clock::now() < deadline) {
    if (::poll(fds, 2, 50) <= 0) continue;
    for (pollfd& fd : fds) {
      if (fd.fd < 0 || !(fd.revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t got = ::read(fd.fd, buffer, sizeof(buffer));
      if (got > 0) {
        (&fd == &fds[0] ? out : errText).append(buffer, static_cast<std::size_t>(got));
      } else {
        ::close(fd.fd);
        fd.fd = -1;
        --open;
      }
    }
  }
  for (pollfd& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      if (err) *err = argv[0] + ": did not end within " + std::to_string(seconds) + " s";
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = std::move(out);
  if (err) *err = std::move(errText);
  return result;
}

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::vector<std::string>& argv,
                                                  const std::vector<std::string>& env,
                                                  const std::filesystem::path& out,
                                                  const std::filesystem::path& err,
                                                  std::string& error) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  std::vector<std::string> args = argv;
  std::vector<std::string> environment = Environment(env);
  std::vector<char*> argPointers = Pointers(args);
  std::vector<char*> envPointers = Pointers(environment);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, argPointers[0], &actions, nullptr, argPointers.data(),
                                     envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    error = argv[0] + ": cannot start (" + std::strerror(spawned) + ")";
    return nullptr;
  }
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid));
}

ChildProcess::~ChildProcess() {
  if (!ended_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool ChildProcess::Running() {
  if (ended_) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    ended_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

int ChildProcess::Wait(double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (Running()) {
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

int ChildProcess::Stop(double seconds) {
  if (!Running()) return status_;
  ::kill(pid_, SIGTERM);
  const int status = Wait(seconds);
  if (status >= 0) return status;
  ::kill(pid_, SIGKILL);
  Wait(10);
  return -1;
}

long ChildProcess::ResidentKb() const {
  return StatusField(pid_, "VmRSS");
}

long ChildProcess::PeakResidentKb() const {
  return StatusField(pid_, "VmHWM");
}

std::unique_ptr<PrivateDisplay> PrivateDisplay::Start(std::string& error) {
  int fds[2];
  if (::pipe(fds) != 0) {
    error = "Xvfb: no pipe";
    return nullptr;
  }
  // Xvfb picks a free display number itself and writes it to the pipe it is given.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                   "-screen",   "0",          "1280x1024x24",
                                   "-nolisten", "tcp",        "-noreset"};
  std::vector<char*> pointers = Pointers(args);
  pid_t pid = -1;
  const int spawned =
      ::posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    error = std::string("Xvfb: cannot start (") + std::strerror(spawned) + ")";
    return nullptr;
  }
  auto display = std::unique_ptr<PrivateDisplay>(new PrivateDisplay);
  display->server_.reset(new ChildProcess(pid));
  std::string number;
  pollfd waitFor{fds[0], POLLIN, 0};
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (number.find('\n') == std::string::npos && Clock::now() < deadline &&
         ::poll(&waitFor, 1, 200) >= 0) {
    if (!(waitFor.revents & (POLLIN | POLLHUP))) continue;
    char buffer[32];
    const ssize_t got = ::read(fds[0], buffer, sizeof(buffer));
    if (got <= 0) break;
    number.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
    number.pop_back();
  if (number.empty()) {
    error = "Xvfb did not tell its display within 20 s";
    return nullptr;
  }
  display->name_ = ":" + number;
  return display;
}

PrivateDisplay::~PrivateDisplay() {
  if (server_) server_->Stop(5);
}

std::string LogFile::Text() const {
  std::ifstream in(path_, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int LogFile::Count(const std::string& text) const {
  std::istringstream lines(Text());
  std::string line;
  int count = 0;
  while (std::getline(lines, line))
    count += line.find(text) != std::string::npos ? 1 : 0;
  return count;
}

bool LogFile::WaitFor(const std::string& text, double seconds, int count) const {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (Count(text) < count) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::string LogFile::LineWith(const std::string& text) const {
  std::istringstream lines(Text());
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find(text) != std::string::npos) return line;
  }
  return {};
}

std::optional<std::map<std::string, Box>> LayOut(const std::string& sceneList,
                                                 const std::string& scene, int width, int height,
                                                 const std::vector<std::string>& paths,
                                                 std::string& error) {
  StartupOptions options;
  options.kind = RunKind::Sim;
  options.scene = scene;
  options.sceneListFile = sceneList;
  options.fixedFrameTime = 1.0 / 60.0;
  options.width = width;
  options.height = height;
  StartupProblem problem;
  auto run = GameRun::Start(options, problem);
  if (!run) {
    error = problem.line;
    return std::nullopt;
  }
  Engine& engine = run->GetEngine();
  std::vector<const SceneObject*> objects;
  for (const std::string& path : paths) {
    const SceneObject* object = FindObjectByPath(engine, path, error);
    if (!object) {
      error = scene + ": " + error;
      return std::nullopt;
    }
    if (!object->GetComponent<UiRect>()) {
      error = scene + ": '" + path + "' is not a UI object";
      return std::nullopt;
    }
    objects.push_back(object);
  }
  // Each object and its parents shown, as they are when the game shows them; the layout of a
  // rectangle depends on its parents' rectangles and the window only.
  for (const SceneObject* object : objects) {
    for (const Transform* t = &object->GetTransform(); t; t = t->Parent())
      const_cast<SceneObject&>(t->GetObject()).SetActive(true);
  }
  UiSystem& ui = UiSystem::Of(engine);
  ui.BuildDrawList(width, height);
  std::map<std::string, Box> boxes;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const UiBox& box = objects[i]->GetComponent<UiRect>()->ScreenBox();
    boxes[paths[i]] = Box{box.x0, box.y0, box.x1, box.y1};
  }
  run->GetEngine().Quit();
  return boxes;
}

std::optional<Picture> Picture::Load(const std::filesystem::path& file, std::string& error) {
  Picture picture;
  if (!ReadPngFile(file.string(), picture.image_, error)) return std::nullopt;
  return picture;
}

Rgb Picture::Pixel(int x, int y) const {
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(Width()) +
                         static_cast<std::size_t>(x)) *
                        4;
  return Rgb{image_.rgba[i], image_.rgba[i + 1], image_.rgba[i + 2]};
}

Rgb Picture::At(int x, int y) const {
  Rgb sum;
  int n = 0;
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      const int px = x + dx, py = y + dy;
      if (px < 0 || py < 0 || px >= Width() || py >= Height()) continue;
      const Rgb c = Pixel(px, py);
      sum.r += c.r;
      sum.g += c.g;
      sum.b += c.b;
      ++n;
    }
  }
  if (n == 0) return sum;
  return Rgb{sum.r / n, sum.g / n, sum.b / n};
}

std::optional<GameWindow> GameWindow::Find(pid_t pid, double seconds, std::string& error) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < deadline) {
    const CommandResult found =
        RunCommand({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, 10);
    std::istringstream ids(found.out);
    std::string id;
    if (found.status == 0 && std::getline(ids, id) && !id.empty()) return GameWindow(id);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  error = "no window of process " + std::to_string(pid) + " showed within " +
          std::to_string(static_cast<int>(seconds)) + " s";
  return std::nullopt;
}

bool GameWindow::Size(int& width, int& height) const {
  const CommandResult geometry = RunCommand({"xdotool", "getwindowgeometry", "--shell", id_}, 10);
  if (geometry.status != 0) return false;
  std::istringstream lines(geometry.out);
  std::string line;
  width = height = -1;
  while (std::getline(lines, line)) {
    if (line.rfind("WIDTH=", 0) == 0) width = std::atoi(line.c_str() + 6);
    if (line.rfind("HEIGHT=", 0) == 0) height = std::atoi(line.c_str() + 7);
  }
  return width > 0 && height > 0;
}

bool GameWindow::Click(int x, int y) const {
  return RunCommand({"xdotool", "mousemove", "--window", id_, std::to_string(x), std::to_string(y),
                     "click", "1"},
                    10)
             .status == 0;
}

bool GameWindow::Type(const std::string& text) const {
  return RunCommand({"xdotool", "type", "--window", id_, "--delay", "60", text}, 20).status == 0;
}

bool GameWindow::Key(const std::string& key, int times) const {
  return RunCommand({"xdotool", "key", "--window", id_, "--repeat", std::to_string(times),
                     "--delay", "40", key},
                    20)
             .status == 0;
}

bool GameWindow::Shot(const std::filesystem::path& file) const {
  return RunCommand({"import", "-window", id_, "png:" + file.string()}, 20).status == 0;
}

}  // namespace lapdash::e2e
