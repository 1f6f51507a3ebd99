#!/usr/bin/env bash
# The installed game: `cmake --install` into a temporary prefix, then the installed lapdash run
# from another working folder with HOME and the XDG folders in a temporary home. It must find
# its assets beside itself (PREFIX/share/lapdash), and write only into the home and the
# temporary folder: nothing into the prefix, nothing into the working folder.
# Usage: install_test.sh BUILD_FOLDER
set -euo pipefail
build="$1"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/lapdash_install_XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/lapdash bin/lapdash-server share/lapdash/scenes/scenes.json share/lapdash/ads \
         share/applications/lapdash.desktop share/icons/hicolor/256x256/apps/lapdash.png \
         share/icons/hicolor/64x64/apps/lapdash.png; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
# The icons are PNGs of their folder's size (the width and height of the IHDR chunk).
for size in 256 64; do
  got="$(od -An -tx1 -j16 -N8 "$prefix/share/icons/hicolor/${size}x${size}/apps/lapdash.png" | tr -d ' ')"
  want="$(printf '%08x%08x' "$size" "$size")"
  [ "$got" = "$want" ] || fail "the ${size}x${size} icon's IHDR size is $got, not $want"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/lapdash.desktop" || fail "bad desktop entry"
else
  echo "install test: desktop-file-validate is missing (scripts/setup.sh installs it)" >&2
fi

home="$tmp/home"
work="$tmp/work"
mkdir -p "$home" "$work" "$tmp/tmp"
# A desktop session has a runtime folder; the sound library keeps its sockets there.
mkdir -m 700 -p "$home/runtime"
find "$prefix" | sort > "$tmp/prefix.before"
# Only what the run needs of the caller's environment: the sanitizers' options pass through.
run() {
  (cd "$work" && env -i PATH=/usr/bin:/bin HOME="$home" XDG_DATA_HOME="$home/data" \
    XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state" TMPDIR="$tmp/tmp" \
    XDG_RUNTIME_DIR="$home/runtime" \
    LAPDASH_HEADLESS="${headless:-1}" LIBGL_ALWAYS_SOFTWARE=1 ASAN_OPTIONS="${ASAN_OPTIONS:-}" \
    LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" $wrap \
    "$prefix/bin/lapdash" "$@")
}
wrap=""

out="$(run sim N1 --seconds 1 --summary 2>&1 || true)"
case "$out" in
  *"$prefix/share/lapdash/scenes/scenes.json"*) ;;  # no such scene (yet): the installed list
  *'"summary"'*) ;;                                 # a level of that name ran
  *) fail "sim N1 did not read the installed scene list: $out" ;;
esac
out="$(run sim 0 --seconds 1 --summary --record "$home/first.replay")" || fail "sim 0 failed"
[[ "$out" == *'"summary":{"frames":60,'* ]] || fail "sim 0 wrote: $out"
run replay "$home/first.replay" --headless --summary > "$tmp/replayed" || fail "replay failed"
[ "$(cat "$tmp/replayed")" = "$out" ] || fail "the replay's summary differs"
# play as a player starts it, in a window on a private X server (closed after a few seconds
# as the window's close button would), with the embedded backend: the preferences, the server's
# data and the log go into the home. Without Xvfb, play runs headless (which keeps no
# preferences of the player's).
expected="data/lapdash/server state/lapdash/lapdash.log"
if command -v xvfb-run >/dev/null; then
  headless=0 wrap="xvfb-run -a timeout --preserve-status -s TERM 6"
  expected="$expected data/lapdash/prefs.json"
else
  echo "install test: xvfb-run is missing (scripts/setup.sh installs it): play runs headless" >&2
fi
run play --backend embedded > "$tmp/played" 2>&1 || fail "play failed: $(tail -5 "$tmp/played")"
for f in $expected; do
  [ -e "$home/$f" ] || fail "play left no $f in the home"
done

find "$prefix" | sort > "$tmp/prefix.after"
diff "$tmp/prefix.before" "$tmp/prefix.after" >&2 || fail "the run wrote into the install prefix"
[ -z "$(ls -A "$work")" ] || fail "the run wrote into its working folder: $(ls -A "$work")"
[ -z "$(ls -A "$tmp/tmp")" ] || fail "the run left temporary files: $(ls -A "$tmp/tmp")"
echo "install test: installed, ran from $work, wrote only under $home"
