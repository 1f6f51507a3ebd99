#!/usr/bin/env bash
# Builds the release build with the benchmarks and runs them all (or the ones named).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build="$root/build/release"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAPDASH_TESTS=OFF
fi
cmake -S "$root" -B "$build" -DLAPDASH_BENCH=ON >/dev/null
cmake --build "$build"
for program in "$build"/bench/*/*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  if [ $# -eq 0 ] || [[ " $* " == *" $(basename "$program") "* ]]; then
    echo "== $(basename "$program")"
    "$program"
  fi
done
