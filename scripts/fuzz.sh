#!/usr/bin/env bash
# Builds the fuzz targets of the file readers (clang 14 + libFuzzer, with the address and
# undefined-behaviour sanitizers) in build/fuzz and runs each for SECONDS on its seed corpus.
#   scripts/fuzz.sh [TARGET|all] [SECONDS]     e.g. scripts/fuzz.sh prefs 300
# Targets: every lapdash_fuzz(NAME ...) of fuzz/CMakeLists.txt (all: every one, in parallel).
# New inputs the fuzzer finds go to build/fuzz/corpus/TARGET, crashes to build/fuzz/crashes/TARGET;
# the seeds in fuzz/corpus/TARGET are only read. Not part of CI: runs take minutes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
mapfile -t all < <(sed -n 's/^lapdash_fuzz(\([a-z_0-9]*\) .*/\1/p' "$root/fuzz/CMakeLists.txt")
which="${1:-all}"
seconds="${2:-60}"
if [ "$which" = all ]; then
  targets=("${all[@]}")
elif [[ " ${all[*]} " == *" $which "* ]]; then
  targets=("$which")
else
  echo "unknown fuzz target '$which' (one of: ${all[*]}, all)" >&2
  exit 2
fi

# The project's packages, with clang and its libFuzzer runtime.
"$root/scripts/setup.sh" clang-14 libclang-rt-14-dev

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++-14 -DLAPDASH_FUZZ=ON -DLAPDASH_TESTS=OFF -DLAPDASH_BENCH=OFF
fi
cmake --build "$build" -j "${LAPDASH_FUZZ_JOBS:-4}" --target "${targets[@]/%/_fuzz}"

# Each target on one core; its log is build/fuzz/logs/TARGET.log.
mkdir -p "$build/logs"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/crashes/$t"
  # The target's dictionary: its own where it has one, else the JSON one.
  case "$t" in
    png) dict="$root/fuzz/png.dict" ;;
    wav) dict="$root/fuzz/wav.dict" ;;
    db_rules) dict="$root/fuzz/rules.dict" ;;
    db_target) dict="$root/fuzz/target.dict" ;;
    ad_*) dict="$root/fuzz/ad.dict" ;;
    *) dict="$root/fuzz/json.dict" ;;
  esac
  (
    start=$(date +%s)
    status=0
    cd "$build/crashes/$t" &&
      "$build/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$build/crashes/$t/" \
        "-dict=$dict" \
        "$build/corpus/$t" "$root/fuzz/corpus/$t" >"$build/logs/$t.log" 2>&1 || status=$?
    echo $(($(date +%s) - start)) >"$build/logs/$t.seconds"
    exit $status
  ) &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  if wait "${pids[$i]}"; then result=ok; else result="FOUND A FAULT (see $build/logs/$t.log)"; status=1; fi
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$t.log" | grep -o '[0-9]*$' || true)"
  echo "$t: ${runs:-?} runs in $(cat "$build/logs/$t.seconds") s: $result"
done
exit $status
