// The command line's say in the online services: `--backend off|embedded|URL`, `--settings FILE`
// and `--server-data DIR` on play, sim and shot.
#pragma once

#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace lapdash {

// Which backend a run talks to.
enum class BackendMode {
  Off,       // none: the null services
  Embedded,  // the embedded server, started on the data folder (or the one holding it)
  Remote,    // a server at an address
};

// A backend and, for Remote, its base URL (no trailing slash).
struct BackendChoice {
  BackendMode mode = BackendMode::Off;
  std::string url;
};

// Reads "off", "embedded" or an http:// or https:// address with a host; false with the
// one-line complaint in error.
bool ParseBackendChoice(const std::string& text, BackendChoice& choice, std::string& error);

// What the command line said; unset and empty fields leave the choice to the run's kind.
struct BackendOptions {
  std::optional<BackendChoice> backend;  // --backend
  std::string settingsFile;              // --settings FILE
  std::string serverDataDir;             // --server-data DIR
};

// Adds --backend, --settings and --server-data to a subcommand; bad text sets badOption (the
// first complaint only). defaultWord names the subcommand's default in the help text.
void AddBackendOptions(CLI::App& command, BackendOptions& options,
                       std::optional<std::string>& badOption, const std::string& defaultWord);

}  // namespace lapdash
