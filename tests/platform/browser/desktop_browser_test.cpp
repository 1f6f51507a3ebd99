// The desktop browser opener: the address handed over as one argument without a shell, only
// http(s) addresses, and whether a browser started told by the command's fate.
#include "platform/browser/desktop_browser.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "support/temp_folder.h"

namespace lapdash {
namespace {

// The tests start harmless commands in place of a browser and judge the opener by Open's result
// and by what a recording command writes to a file. They also check how the command is chosen from
// the environment, and that the null opener only keeps a list. ReadAll returns an empty string for
// a file that does not exist yet, which lets the first test poll for the recorder's output.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(DesktopBrowser, HandsTheAddressOverAsOneArgumentWithoutAShell) {
  testing::TempFolder folder("browser");
  const std::string file = folder.Dir() + "/args.txt";
  // The recorder is a shell on purpose: it prints how many arguments it got and the first.
  DesktopBrowser browser({"/bin/sh", "-c", "printf '%s|%s' \"$#\" \"$1\" > " + file, "sh"});
  // The address carries characters a shell would act on. The recorder gets it as $1, since the
  // "sh" before it fills $0.
  const std::string url = "https://example.org/a?x=1&y=$(touch%20" + folder.Dir() + "/pwned);z`id`";
  ASSERT_TRUE(browser.Open(url));
  // Open can return while its command still runs, so the file is awaited for up to 2 s (100 times
  // 20 ms).
  for (int i = 0; i < 100 && ReadAll(file).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The count of 1 shows the address was not split, and the text that nothing in it was expanded.
  EXPECT_EQ(ReadAll(file), "1|" + url);
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "pwned"));
}

TEST(DesktopBrowser, SaysWhetherABrowserCouldBeStarted) {
  struct Case {
    const char* what;
    std::vector<std::string> command;
    std::string url;
    bool opened;
  };
  const std::vector<Case> cases = {
      {"a command that ends well", {"/bin/true"}, "http://127.0.0.1:9/x", true},
      {"a command still running", {"/bin/sh", "-c", "sleep 3", "sh"}, "https://example.org/", true},
      {"a command that fails", {"/bin/false"}, "http://127.0.0.1:9/x", false},
      {"no such program", {"/nonexistent/xdg-open"}, "http://127.0.0.1:9/x", false},
      {"not http", {"/bin/true"}, "file:///etc/passwd", false},
      {"a custom scheme", {"/bin/true"}, "javascript:alert(1)", false},
      {"a space", {"/bin/true"}, "http://example.org/a b", false},
      {"a line break", {"/bin/true"}, "http://example.org/a\nb", false},
      {"no command", {}, "http://example.org/", false},
  };
  for (const auto& c : cases) {
    DesktopBrowser browser(c.command);
    // The refused addresses use /bin/true, which would have succeeded, so false there comes from
    // the address check. A command that is still running counts as opened.
    EXPECT_EQ(browser.Open(c.url), c.opened) << c.what;
  }
}

TEST(DesktopBrowser, TheCommandComesFromBrowserElseXdgOpen) {
  const char* before = std::getenv("BROWSER");
  // The value is copied because the setenv calls below may invalidate the pointer from getenv.
  const std::string saved = before ? before : "";
  ::setenv("BROWSER", "firefox --new-window:chromium", 1);
  // The colon separates alternatives and only the first is taken; its words become separate
  // arguments.
  EXPECT_EQ(DefaultBrowserCommand(), (std::vector<std::string>{"firefox", "--new-window"}));
  ::setenv("BROWSER", "", 1);
  EXPECT_EQ(DefaultBrowserCommand(), (std::vector<std::string>{"xdg-open"}));
  ::unsetenv("BROWSER");
  EXPECT_EQ(DefaultBrowserCommand(), (std::vector<std::string>{"xdg-open"}));
  // If the variable was not set before, the unsetenv above has already restored that state.
  if (before) ::setenv("BROWSER", saved.c_str(), 1);
}

TEST(NullBrowser, RecordsWhatWasAskedAndOpensNothing) {
  NullBrowser browser;
  // False tells the caller that no browser opened, although the address is still recorded in
  // order.
  EXPECT_FALSE(browser.Open("https://example.org/privacy"));
  EXPECT_FALSE(browser.Open("http://127.0.0.1:8080/store"));
  EXPECT_EQ(browser.Asked(), (std::vector<std::string>{"https://example.org/privacy",
                                                       "http://127.0.0.1:8080/store"}));
}

}  // namespace
}  // namespace lapdash
