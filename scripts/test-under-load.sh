#!/usr/bin/env bash
# Runs a build's tests again and again on a starved machine: two busy loops on cores 0 and 1, and
# CTest with its tests held to the same two cores, two at a time, each test repeated until it
# fails or has passed N times. A test that depends on which process runs first, or on getting a
# processor soon, shows up here.
#
#   bash scripts/test-under-load.sh [BUILD_DIR [N [CTEST_ARGUMENTS...]]]
#
# BUILD_DIR is build/release by default and N is 10; for the ASan/UBSan build (build/asan, as
# scripts/test.sh makes it) 3 is enough. Further arguments go to CTest (for example -R NAME).
# The tests run under xvfb-run, as in scripts/test.sh; the busy loops end with the script, also
# when it fails or is interrupted.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
repeat=${2:-10}
shift $(($# < 2 ? $# : 2))
[ -f "$build/CTestTestfile.cmake" ] || { echo "no tests in $build: configure and build it first" >&2; exit 2; }

export LC_ALL=C TZ=UTC
# What scripts/test.sh sets for its sanitizer stage; a plain build ignores them.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:suppressions=$PWD/tests/ubsan.supp}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}

loops=()
ctest_group=""
stop() {
  local pid
  # CTest, xvfb-run and the tests they started: the process group CTest's job leads.
  [ -z "$ctest_group" ] || kill -TERM -- "-$ctest_group" 2>/dev/null || true
  for pid in "${loops[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${loops[@]}"; do wait "$pid" 2>/dev/null || true; done
  loops=()
  ctest_group=""
}
trap stop EXIT
trap 'stop; exit 130' INT
trap 'stop; exit 143' TERM

for _ in 1 2; do
  taskset -c 0,1 sh -c 'while :; do :; done' &
  loops+=($!)
done

echo "== $build: every test until it fails or has passed $repeat times, on cores 0-1 beside two busy loops"
began=$(date +%s)
# CTest runs as a job of its own (a process group), in the background, so that an interrupt or a
# TERM reaches the trap at once, which ends the job with the loops.
set -m
taskset -c 0,1 xvfb-run -a ctest --test-dir "$build" -j 2 --repeat "until-fail:$repeat" --output-on-failure "$@" &
ctest_group=$!
set +m
status=0
wait "$ctest_group" || status=$?
ctest_group=""
echo "== $build: CTest ended with $status after $(($(date +%s) - began)) s (load average $(cut -d' ' -f1-3 /proc/loadavg))"
exit "$status"
