#!/usr/bin/env bash
# Installs what the tray needs, builds it, and runs it with the given arguments
# (default: --probe).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C build/release murla-tray >/dev/null
exec ./build/release/src/main/murla-tray "${@:---probe}"
