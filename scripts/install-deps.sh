#!/usr/bin/env bash
# Installs every Debian package the tray needs to build, test and benchmark.
# Run as root on Debian 12.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libfmt-dev libicu-dev
  clang libclang-rt-14-dev
  locales tzdata
  libglib2.0-dev libglib2.0-bin dbus-daemon dbus-bin shared-mime-info
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev libbrotli-dev libpng-dev
  xvfb xauth trayer xdotool xclip
)
if ! dpkg -s "${packages[@]}" >/dev/null 2>&1; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${packages[@]}"
fi
