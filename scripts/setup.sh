#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing; more
# packages may be named as arguments (scripts/fuzz.sh adds clang's fuzzing runtime). Then the
# real-browser sign-in test's Node package (tests/browser: playwright-core, which drives the
# Debian chromium; no browser is downloaded and no display is needed), when it is missing.
# xdotool and ImageMagick are the end-to-end run's hands and eyes: clicks, typing, screenshots.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  nlohmann-json3-dev libfmt-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libbullet-dev libbox2d-dev
  libsdl2-dev libepoxy-dev libglm-dev libstb-dev libtweeny-dev fonts-dejavu-core
  libcpp-httplib-dev libsqlite3-dev libssl-dev libcurl4-openssl-dev
  libpqxx-dev postgresql
  xvfb xauth xdotool libgl1-mesa-dri libglx-mesa0 libegl-mesa0 mesa-utils desktop-file-utils
  chromium
  xdotool imagemagick
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Node and npm by command: a machine may have them from elsewhere than Debian's packages.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The package folder's lock names the exact version; npm ci installs just that.
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ ! -f "$root/tests/browser/node_modules/playwright-core/package.json" ]; then
  echo "Installing tests/browser's Node packages"
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --prefix "$root/tests/browser" --no-audit --no-fund \
    --loglevel=error
fi
