#!/usr/bin/env bash
# Installs what the tray needs, builds it, and runs it with the given arguments
# (default: --probe).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-tray.sh
exec ./build/release/src/main/murla-tray "${@:---probe}"
