// The standalone server's command line, read into a ServerConfig.
#pragma once

#include <string>
#include <vector>

#include "server/core/config.h"

namespace lapdash::server {

// What a command line asks for.
struct ServerArgs {
  ServerConfig config;
  bool help = false;     // --help: print usage and stop
  std::string helpText;  // the usage, when help is set
};

// Reads args (without the program name). False with error set to one line on bad input.
bool ParseServerArgs(const std::vector<std::string>& args, ServerArgs& out, std::string& error);

// Splits "HOST:PORT" or "[IPv6]:PORT"; false with error set on a bad address or port.
bool ParseListenAddress(const std::string& text, std::string& host, int& port, std::string& error);

}  // namespace lapdash::server
