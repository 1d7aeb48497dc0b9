#!/usr/bin/env bash
# Installs what the tray needs and builds the program in build/release with everything
# `cmake --install build/release` puts in place (the web engine module, the icons), and any
# further ninja targets given as arguments. The folder is configured once; ninja configures it
# again by itself when a CMakeLists.txt changed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ ! -f build/release/build.ninja ]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
# Quiet when it works; the compiler's messages when it does not.
if ! output=$(ninja -C build/release murla-tray murla_icons "$@" 2>&1); then
  printf '%s\n' "$output" >&2
  exit 1
fi
