#!/usr/bin/env bash
# Sets up, builds the test suite with address and undefined-behaviour sanitizers and runs it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build="$root/build/test"
# Configured every time (quick when nothing changed), so an older build folder gets the flags too.
# Warnings are errors here: our own builds stay clean.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLAPDASH_SANITIZE=ON -DLAPDASH_BENCH=OFF -DLAPDASH_WERROR=ON >/dev/null
cmake --build "$build"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan_third_party.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
