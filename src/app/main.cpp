// The lapdash executable.
#include <iostream>

#include "app/cli.h"

// The exit status is whatever the command line runner returns.
int main(int argc, char** argv) {
  return lapdash::RunCommandLine(argc, argv, std::cout, std::cerr);
}
