#!/usr/bin/env bash
# Builds the release build with the benchmarks and runs them all (or the ones named).
set -euo pipefail
source "$(dirname "$0")/release_build.sh"
cmake --build "$build"
for program in "$build"/bench/*/*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  if [ $# -eq 0 ] || [[ " $* " == *" $(basename "$program") "* ]]; then
    echo "== $(basename "$program")"
    "$program"
  fi
done
