#!/usr/bin/env bash
# Installs every Debian package the tray needs to build, test and benchmark.
# Run as root on Debian 12. Silent when every package is there. Otherwise it says in one line (on
# standard error) that it installs them and where apt's output goes: build/install-deps.log in
# this project, which stays there; when the installation fails, the log's last lines follow on
# standard error and the script exits with apt's status.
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
if dpkg -s "${packages[@]}" >/dev/null 2>&1; then
  exit 0
fi
build=$(cd "$(dirname "$0")/.." && pwd)/build
log=$build/install-deps.log
mkdir -p "$build"
echo "install-deps: installing the Debian packages the project needs; apt's output goes to $log" >&2
status=0
{ apt-get update -qq && apt-get install -y -qq --no-install-recommends "${packages[@]}"; } >"$log" 2>&1 </dev/null || status=$?
if [ "$status" -ne 0 ]; then
  echo "install-deps: the installation failed (status $status); the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit "$status"
fi
