/*
 * Turns the online-service options of a subcommand into a BackendOptions. The parser writes
 * through references while the command line is read, so the options and badOption must outlive the
 * parse.
 */
#include "app/backend_options.h"

#include <CLI/CLI.hpp>

#include "platform/services/service_settings.h"

namespace lapdash {

// Matches the two words exactly, case included; other text must pass as a URL. On failure choice
// keeps its old value and only error is written.
bool ParseBackendChoice(const std::string& text, BackendChoice& choice, std::string& error) {
  if (text == "off") {
    choice = {BackendMode::Off, {}};
    return true;
  }
  if (text == "embedded") {
    choice = {BackendMode::Embedded, {}};
    return true;
  }
  std::string why;
  if (!CheckServiceUrl(text, why)) {
    error = "--backend must be off, embedded or an http:// or https:// address with a host (got '" +
            text + "': " + why + ")";
    return false;
  }
  choice = {BackendMode::Remote, TrimBaseUrl(text)};
  return true;
}

void AddBackendOptions(CLI::App& command, BackendOptions& options,
                       std::optional<std::string>& badOption, const std::string& defaultWord) {
  command.add_option_function<std::string>(
      "--backend",
      [&options, &badOption](const std::string& text) {
        BackendChoice choice;
        std::string error;
        // A bad value does not stop the parse: the first complaint is kept in badOption and
        // options.backend stays as it was, so the caller has to look at badOption afterwards.
        if (!ParseBackendChoice(text, choice, error)) {
          if (!badOption) badOption = error;
          return;
        }
        options.backend = choice;
      },
      "The backend: off (no online services), embedded (start the game's own server) or an "
      "http(s) URL (default: " +
          defaultWord + ")");
  command.add_option(
      "--settings", options.settingsFile,
      "The service settings file (JSON; default for play: "
      "$XDG_CONFIG_HOME/lapdash/settings.json; sim and shot read none unless named)");
  command.add_option("--server-data", options.serverDataDir,
                     "The embedded server's data folder (default: "
                     "$XDG_DATA_HOME/lapdash/server)");
}

}  // namespace lapdash
