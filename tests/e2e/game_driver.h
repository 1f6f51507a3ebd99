// Driving the real game from outside, as a player at the machine would: the `lapdash`
// executable as a child process on a private X display, clicks and typing with xdotool at the
// controls' places as the game lays them out for the window, screenshots with ImageMagick's
// import. Shared by the end-to-end test and the whole-game benchmarks; every wait is bounded.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/res/image.h"

namespace lapdash::e2e {

// What the driver needs on the machine and is missing ("" when nothing is): Xvfb, xdotool,
// ImageMagick's import, node, chromium and the sign-in page script's package
// (scripts/setup.sh installs them all).
std::string MissingTools();

// A command run to its end: its exit status (-1 when it did not end in time and was killed)
// and what it wrote on stdout.
struct CommandResult {
  int status = -1;
  std::string out;
};
// Runs argv (no shell) with stderr kept in err when given; killed after seconds.
CommandResult RunCommand(const std::vector<std::string>& argv, double seconds,
                         std::string* err = nullptr);

// A child process started with posix_spawn, its stdout and stderr appended to files. Killed
// (SIGKILL) if still running when the object goes.
class ChildProcess {
 public:
  // argv[0] is a path or a name on the PATH; env holds "KEY=VALUE" entries that replace or
  // add to this process's environment. Null with error set when it cannot start.
  static std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& argv,
                                             const std::vector<std::string>& env,
                                             const std::filesystem::path& out,
                                             const std::filesystem::path& err, std::string& error);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // Whether it still runs (reaps it when it ended).
  bool Running();
  // Waits up to seconds for its end: its exit status (128 + signal when a signal ended it), or
  // -1 when it still runs.
  int Wait(double seconds);
  // SIGTERM (the window's close, as SDL hands it to the game), then waits up to seconds; past
  // that SIGKILL. The exit status, or -1 when it had to be killed.
  int Stop(double seconds);
  // Resident memory now, kB (VmRSS), or -1.
  long ResidentKb() const;
  // The largest resident memory so far, kB (VmHWM), or -1.
  long PeakResidentKb() const;

 private:
  friend class PrivateDisplay;
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;
  int status_ = -1;
  bool ended_ = false;
};

// A private Xvfb server (its own display number, chosen by Xvfb), stopped with the object.
class PrivateDisplay {
 public:
  // Null with error set when it does not start within 20 s.
  static std::unique_ptr<PrivateDisplay> Start(std::string& error);
  ~PrivateDisplay();
  // ":N".
  const std::string& Name() const { return name_; }

 private:
  PrivateDisplay() = default;
  std::unique_ptr<ChildProcess> server_;
  std::string name_;
};

// The game's log file, read as it grows.
class LogFile {
 public:
  explicit LogFile(std::filesystem::path path) : path_(std::move(path)) {}
  // The whole file now.
  std::string Text() const;
  // How many lines hold text.
  int Count(const std::string& text) const;
  // Waits up to seconds until at least count lines hold text; whether they came.
  bool WaitFor(const std::string& text, double seconds, int count = 1) const;
  // The first line holding text, or "".
  std::string LineWith(const std::string& text) const;

 private:
  std::filesystem::path path_;
};

// A rectangle of window pixels, from the top-left corner.
struct Box {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int CentreX() const { return static_cast<int>(0.5f * (x0 + x1)); }
  int CentreY() const { return static_cast<int>(0.5f * (y0 + y1)); }
};

// Where the game puts the UI objects at paths (as `lapdash sim --press-at` names them) of one
// scene of a scene list, for a window of width x height: the scene is loaded headless in this
// process, every object on each path shown, and the UI laid out as the game lays out its
// frames. Null with error set to one line when the scene or a path is not there.
std::optional<std::map<std::string, Box>> LayOut(const std::string& sceneList,
                                                 const std::string& scene, int width, int height,
                                                 const std::vector<std::string>& paths,
                                                 std::string& error);

// A colour of a screenshot.
struct Rgb {
  int r = 0, g = 0, b = 0;
};

// A screenshot.
class Picture {
 public:
  // Null with error set when the file cannot be read.
  static std::optional<Picture> Load(const std::filesystem::path& file, std::string& error);
  int Width() const { return image_.width; }
  int Height() const { return image_.height; }
  // The mean colour of the 5x5 pixels around (x, y).
  Rgb At(int x, int y) const;
  // The mean brightness of the pixels inside box, 0 (black) to 1 (white).
  double Brightness(const Box& box) const {
    double sum = 0;
    int all = 0;
    ForEach(box, [&](const Rgb& c, int, int) {
      sum += (c.r + c.g + c.b) / (3.0 * 255.0);
      ++all;
    });
    return all ? sum / all : 0.0;
  }
  // The fraction of the pixels inside box whose colour passes test.
  template <typename Test>
  double Share(const Box& box, Test test) const {
    int hits = 0, all = 0;
    ForEach(box, [&](const Rgb& c, int, int) {
      ++all;
      if (test(c)) ++hits;
    });
    return all ? static_cast<double>(hits) / all : 0.0;
  }
  // The number of pixel columns inside box holding at least one pixel that passes test.
  template <typename Test>
  int Columns(const Box& box, Test test) const {
    std::vector<bool> seen(static_cast<std::size_t>(Width()), false);
    ForEach(box, [&](const Rgb& c, int x, int) {
      if (test(c)) seen[static_cast<std::size_t>(x)] = true;
    });
    int count = 0;
    for (const bool s : seen)
      count += s ? 1 : 0;
    return count;
  }

 private:
  template <typename Visit>
  void ForEach(const Box& box, Visit visit) const {
    const int x0 = std::max(0, static_cast<int>(box.x0));
    const int y0 = std::max(0, static_cast<int>(box.y0));
    const int x1 = std::min(Width(), static_cast<int>(box.x1));
    const int y1 = std::min(Height(), static_cast<int>(box.y1));
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x)
        visit(Pixel(x, y), x, y);
    }
  }
  Rgb Pixel(int x, int y) const;
  Image image_;
};

// The game's window on the X display (DISPLAY of this process).
class GameWindow {
 public:
  // The shown window of process pid, waited for up to seconds; null with error set.
  static std::optional<GameWindow> Find(pid_t pid, double seconds, std::string& error);
  // Its size in pixels now; false when xdotool cannot tell.
  bool Size(int& width, int& height) const;
  // A left click at window pixels (x, y): the pointer moves there, goes down and comes up.
  bool Click(int x, int y) const;
  // Types text as key presses into the window.
  bool Type(const std::string& text) const;
  // Presses a key (an X key name: BackSpace, Return) times times.
  bool Key(const std::string& key, int times = 1) const;
  // Writes a screenshot of the window as a PNG file.
  bool Shot(const std::filesystem::path& file) const;
  const std::string& Id() const { return id_; }

 private:
  explicit GameWindow(std::string id) : id_(std::move(id)) {}
  std::string id_;
};

}  // namespace lapdash::e2e
