#!/usr/bin/env bash
# Sets up, builds the release build and starts the game. Extra arguments go to lapdash.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build="$root/build/release"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAPDASH_TESTS=OFF
fi
cmake --build "$build" --target lapdash
exec "$build/src/app/lapdash" "$@"
