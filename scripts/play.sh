#!/usr/bin/env bash
# Sets up, builds the release build and starts the game. Extra arguments go to lapdash.
set -euo pipefail
source "$(dirname "$0")/release_build.sh"
# The standalone backend is built beside the game (the game embeds the same code).
cmake --build "$build" --target lapdash lapdash-server
exec "$build/src/app/lapdash" "$@"
