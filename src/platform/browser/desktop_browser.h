// The player's web browser on a Linux desktop: the program named by $BROWSER (its first entry,
// split into words), else xdg-open, started with the address as one last argument — by
// posix_spawn (fork and exec), never through a shell.
#pragma once

#include <string>
#include <vector>

#include "platform/services/browser.h"

namespace lapdash {

class DesktopBrowser : public Browser {
 public:
  // The command from $BROWSER or xdg-open.
  DesktopBrowser();
  // A given command (program and first arguments); the address is appended.
  explicit DesktopBrowser(std::vector<std::string> command);

  // Starts the command; false when it cannot be started or ends with a failure within a
  // moment (xdg-open without a browser to hand the address to). One that is still running
  // then, or ended well, has started a browser. The child is reaped in the background.
  bool Open(const std::string& url) override;

  const std::vector<std::string>& Command() const { return command_; }

 private:
  std::vector<std::string> command_;
};

// The command the player's environment names: $BROWSER's first ':'-separated entry split at
// spaces, else {"xdg-open"}.
std::vector<std::string> DefaultBrowserCommand();

}  // namespace lapdash
