#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing; more
# packages may be named as arguments (scripts/fuzz.sh adds clang's fuzzing runtime).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  nlohmann-json3-dev libfmt-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libbullet-dev libbox2d-dev
  libsdl2-dev libepoxy-dev libglm-dev libstb-dev libtweeny-dev fonts-dejavu-core
  libcpp-httplib-dev libsqlite3-dev libssl-dev libcurl4-openssl-dev
  xvfb xauth libgl1-mesa-dri libglx-mesa0 libegl-mesa0 mesa-utils
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
