#!/usr/bin/env bash
# Installs what the tray needs, builds it and starts it on this desktop. On a machine with no
# display it says so and prints the "--probe" report instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C build/release murla-tray >/dev/null
if [ -z "${DISPLAY:-}" ]; then
  echo "murla-tray: no display here (DISPLAY is not set): this is what the tray would show" >&2
  exec ./build/release/src/main/murla-tray --probe
fi
exec ./build/release/src/main/murla-tray "$@"
