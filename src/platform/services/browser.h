// The system's web browser as the game sees it: open one address. The desktop one starts the
// player's browser (platform/browser); headless runs and tests get the null one, which records
// what was asked for and opens nothing.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace lapdash {

class Browser {
 public:
  virtual ~Browser() = default;
  // Opens url (http:// or https:// only) in the browser; whether a browser could be started.
  // Any thread.
  virtual bool Open(const std::string& url) = 0;
};

// No browser: nothing opens, every address asked for is kept.
class NullBrowser : public Browser {
 public:
  bool Open(const std::string& url) override;
  // The addresses asked for, oldest first.
  std::vector<std::string> Asked() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> asked_;
};

// Whether url may be handed to a browser: http:// or https://, no spaces or control characters,
// at most 16 KiB.
bool IsBrowserAddress(const std::string& url);

}  // namespace lapdash
