#!/usr/bin/env bash
# Installs the Debian 12 packages the trainer needs to build, run and test.
# Only missing packages are installed; with everything present it changes nothing.
set -euo pipefail

packages=(
  cmake g++ ninja-build
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libxkbcommon-dev qt6-svg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev nlohmann-json3-dev
  clang libclang-rt-14-dev
  fonts-liberation fonts-dejavu-core
  libfann-dev
  poppler-utils
  desktop-file-utils appstream
  pybind11-dev python3-pybind11 python3-dev python3-numpy python3-sklearn python3-pytest
  jupyter-nbconvert python3-ipykernel python3-matplotlib
  dpkg-dev lintian
  xvfb xauth dbus-x11 at-spi2-core python3-pyatspi
)
if [[ "${QUORVEL_WITH_SCREEN_TOOLS:-0}" == 1 ]]; then
  packages+=(x11-apps imagemagick xdotool)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -o DPkg::Lock::Timeout=600
"${sudo[@]}" apt-get install -y -o DPkg::Lock::Timeout=600 "${missing[@]}"
