// lapdash-server: the standalone backend. Serves until SIGTERM or SIGINT, then stops cleanly.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "server/core/store_uri.h"
#include "server/host/options.h"
#include "server/host/server.h"

int main(int argc, char** argv) {
  using namespace lapdash::server;
  ServerArgs args;
  std::string error;
  if (!ParseServerArgs(std::vector<std::string>(argv + 1, argv + argc), args, error)) {
    std::fprintf(stderr, "lapdash-server: %s\n", error.c_str());
    return 2;
  }
  if (args.help) {
    std::fputs(args.helpText.c_str(), stdout);
    return 0;
  }
  // The signals are taken by sigwait below, so every thread the server starts leaves them be.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  if (!args.config.store.empty()) {
    std::printf("lapdash-server store %s\n", MaskStoreUri(args.config.store).c_str());
    std::fflush(stdout);
  }
  auto server = Server::Start(args.config, error);
  if (!server) {
    std::fprintf(stderr, "lapdash-server: %s\n", error.c_str());
    return 1;
  }
  std::printf("lapdash-server listening on %s\n", server->BaseUrl().c_str());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stopSignals, &signal);
  server->Stop();
  std::printf("lapdash-server stopped\n");
  return 0;
}
