#!/usr/bin/env bash
# Installs what the tray needs, then builds it and runs every test: once under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded test programs under ThreadSanitizer, the fuzz targets for
# a while each, and last the plain build. Tests run under xvfb-run, so those that need a display
# have one. MURLA_FUZZ_SECONDS sets how long each fuzz target runs (60 by default, 0 to skip).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
export LC_ALL=C TZ=UTC

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURLA_WERROR=ON -DMURLA_SANITIZE=ON \
  -DMURLA_BENCHMARKS=OFF >/dev/null
ninja -C build/asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  xvfb-run -a ctest --test-dir build/asan --output-on-failure -j "$jobs"

# The programs whose code runs on several threads: the hub and its threads, the daemon link's
# request threads, the hub loop, and the whole program from start-up (main_tests runs murla-tray).
# The desktop's GTK and WebKit code stays out: it runs on the main thread only.
echo "== threaded tests under ThreadSanitizer"
tsan_programs=(hub_tests hub_thread_tests daemon_link_tests tray_tests main_tests)
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURLA_WERROR=ON -DMURLA_TSAN=ON \
  -DMURLA_BENCHMARKS=OFF >/dev/null
ninja -C build/tsan "${tsan_programs[@]}"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" -E '_NOT_BUILT$'

fuzz_seconds=${MURLA_FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" -gt 0 ] && command -v clang++ >/dev/null; then
  echo "== fuzz targets, ${fuzz_seconds} s each"
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMURLA_FUZZ=ON -DMURLA_TESTS=OFF -DMURLA_BENCHMARKS=OFF >/dev/null
  ninja -C build/fuzz fuzz_reply_line fuzz_files
  for target in build/fuzz/fuzz/fuzz_reply_line build/fuzz/fuzz/fuzz_files; do
    name=$(basename "$target")
    seeds=fuzz/corpus/${name#fuzz_}
    work=$(mktemp -d)
    "$target" -max_total_time="$fuzz_seconds" -max_len=65536 -timeout=10 -print_final_stats=1 "$work" "$seeds" \
      2>&1 | tail -n 4
    rm -rf "$work"
  done
fi

echo "== tests"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURLA_WERROR=ON >/dev/null
ninja -C build/release
xvfb-run -a ctest --test-dir build/release --output-on-failure -j "$jobs"
