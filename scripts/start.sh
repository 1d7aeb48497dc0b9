#!/usr/bin/env bash
# Installs what the tray needs, builds it and starts it on this desktop. On a machine with no
# display it says so and prints the "--probe" report instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-tray.sh
if [ -z "${DISPLAY:-}" ]; then
  echo "murla-tray: no display here (DISPLAY is not set): this is what the tray would show" >&2
  exec ./build/release/src/main/murla-tray --probe
fi
exec ./build/release/src/main/murla-tray "$@"
