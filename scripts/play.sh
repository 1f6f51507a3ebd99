#!/usr/bin/env bash
# Sets up, builds the release build and starts the game. Extra arguments go to lapdash.
set -euo pipefail
source "$(dirname "$0")/release_build.sh"
cmake --build "$build" --target lapdash
exec "$build/src/app/lapdash" "$@"
