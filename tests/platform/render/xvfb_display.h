// A display for tests that open windows: the one in DISPLAY, or a private Xvfb server started
// for the test program and stopped at its end. Register once per program:
//   ::testing::AddGlobalTestEnvironment(new lapdash::testing::XvfbDisplay);
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace lapdash::testing {

class XvfbDisplay : public ::testing::Environment {
 public:
  void SetUp() override {
    // Mesa's software rasterizer: the same pictures on every machine, with or without a GPU.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    if (const char* display = std::getenv("DISPLAY"); display && *display) return;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0) << "cannot fork for Xvfb";
    if (pid_ == 0) {
      // Xvfb picks a free display number itself and writes it to the pipe.
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 1);
      dup2(quiet, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd waitFor{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&waitFor, 1, 20000) > 0) {
      char buffer[32];
      const ssize_t got = read(fds[0], buffer, sizeof(buffer));
      if (got <= 0) break;
      number.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
      number.pop_back();
    ASSERT_FALSE(number.empty()) << "Xvfb did not start (is the xvfb package installed? "
                                    "scripts/setup.sh installs it)";
    setenv("DISPLAY", (":" + number).c_str(), 1);
  }

  void TearDown() override {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    unsetenv("DISPLAY");
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace lapdash::testing
