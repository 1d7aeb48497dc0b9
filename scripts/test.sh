#!/usr/bin/env bash
# Installs what the tray needs, then builds it and runs every test: once under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded test programs under ThreadSanitizer, the fuzz targets for
# a while each, and last the plain build. Tests run under xvfb-run, so those that need a display
# have one. MURLA_FUZZ_SECONDS sets how long each fuzz target runs (60 by default, 0 to skip).
# At the end it prints each stage's wall time and CPU time (user + system of its processes).
# When ccache is installed the builds go through it (CCACHE_DISABLE=1 for a cold build).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
export LC_ALL=C TZ=UTC

# --- Each stage's cost, printed as a table when the script ends, also when a stage fails.
stage_rows=()
stage_cpu_total=0
stage_wall_total=0
# The CPU seconds of this shell's ended children so far (user + system, theirs included): fields
# 16 and 17 of /proc/PID/stat, in clock ticks.
children_cpu() {
  local stat
  stat=$(</proc/$$/stat)
  awk -v ticks="$(getconf CLK_TCK)" '{ printf "%.1f", ($14 + $15) / ticks }' <<<"${stat##*) }"
}
# stage NAME COMMAND...: runs the command and notes its wall and CPU time under NAME; a stage that
# fails is noted too, and ends the script.
stage() {
  local name=$1
  shift
  local wall0 cpu0 wall cpu
  local status=0
  wall0=$(date +%s.%N)
  cpu0=$(children_cpu)
  "$@" || status=$?
  wall=$(awk -v a="$wall0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.0f", b - a }')
  cpu=$(awk -v a="$cpu0" -v b="$(children_cpu)" 'BEGIN { printf "%.0f", b - a }')
  local outcome=""
  [ "$status" -eq 0 ] || outcome=" (failed)"
  stage_rows+=("| $name$outcome | $(minutes "$wall") | $(minutes "$cpu") |")
  stage_wall_total=$((stage_wall_total + wall))
  stage_cpu_total=$((stage_cpu_total + cpu))
  echo "== $name$outcome: wall $(minutes "$wall"), CPU $(minutes "$cpu")"
  return "$status"
}
minutes() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
print_stages() {
  [ "${#stage_rows[@]}" -gt 0 ] || return 0
  echo
  echo "== time per stage ($(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg))"
  echo "| stage | wall | CPU (user + system) |"
  echo "|---|---|---|"
  printf '%s\n' "${stage_rows[@]}"
  echo "| total | $(minutes "$stage_wall_total") | $(minutes "$stage_cpu_total") |"
}
trap print_stages EXIT

# --- The builds.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # The test programs' precompiled headers are cached too.
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
fi
# configure_and_build DIR CMAKE_ARGUMENTS... -- NINJA_TARGETS...
configure_and_build() {
  local dir=$1
  shift
  local configure=()
  while [ "$1" != "--" ]; do configure+=("$1"); shift; done
  shift
  cmake -S . -B "$dir" -G Ninja "${launcher[@]}" "${configure[@]}" >/dev/null || return
  ninja -C "$dir" "$@"
}

stage "install the packages" bash scripts/install-deps.sh

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
stage "ASan/UBSan: configure and build" configure_and_build build/asan \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURLA_WERROR=ON -DMURLA_SANITIZE=ON -DMURLA_BENCHMARKS=OFF -DMURLA_TOOLS=OFF --
stage "ASan/UBSan: tests" env ASAN_OPTIONS=detect_leaks=1 \
  UBSAN_OPTIONS="print_stacktrace=1:suppressions=$PWD/tests/ubsan.supp" \
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  xvfb-run -a ctest --test-dir build/asan --output-on-failure -j "$jobs"

# The programs whose code runs on several threads: the hub and its threads, the daemon link's
# request threads, the hub loop, and the whole program from start-up (main_tests runs murla-tray).
# The desktop's GTK and WebKit code stays out: it runs on the main thread only.
echo "== threaded tests under ThreadSanitizer"
tsan_programs=(hub_tests hub_thread_tests daemon_link_tests tray_tests main_tests)
stage "TSan: configure and build" configure_and_build build/tsan \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURLA_WERROR=ON -DMURLA_TSAN=ON -DMURLA_BENCHMARKS=OFF -DMURLA_TOOLS=OFF \
  -- "${tsan_programs[@]}"
stage "TSan: tests" env TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" -E '_NOT_BUILT$'

# fuzz TARGET SECONDS: runs one fuzz target from its seeds for a while; prints its name, the edges
# it covered (cov:) and libFuzzer's closing figures.
fuzz() {
  local target=$1 seconds=$2 name work seeds final
  name=$(basename "$target")
  work=$(mktemp -d)
  "$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -print_final_stats=1 "$work" \
    "fuzz/corpus/${name#fuzz_}" >"$work.log" 2>&1 || { tail -n 60 "$work.log"; rm -rf "$work" "$work.log"; return 1; }
  seeds=$(grep -Eo 'INITED cov: [0-9]+' "$work.log" | grep -Eo '[0-9]+$' || echo '?')
  final=$(grep -Eo 'cov: [0-9]+' "$work.log" | tail -n 1 | grep -Eo '[0-9]+$' || echo '?')
  echo "$name: cov: $final after ${seconds} s (the seeds: $seeds)"
  grep -E '^stat::' "$work.log" | sed "s/^/  /"
  rm -rf "$work" "$work.log"
}
# fuzz_side_by_side NAME...: runs the fuzz targets at the same time (each uses one core), then
# prints their reports one after the other; fails when one of them failed.
fuzz_side_by_side() {
  local name pids=() logs=() status=0 i
  for name in "$@"; do
    logs+=("$(mktemp)")
    fuzz "build/fuzz/fuzz/$name" "$fuzz_seconds" >"${logs[-1]}" 2>&1 &
    pids+=($!)
  done
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || status=1
    cat "${logs[$i]}"
    rm -f "${logs[$i]}"
  done
  return "$status"
}
fuzz_seconds=${MURLA_FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" -gt 0 ] && command -v clang++ >/dev/null; then
  echo "== fuzz targets, ${fuzz_seconds} s each"
  stage "fuzz: configure and build" configure_and_build build/fuzz \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURLA_FUZZ=ON -DMURLA_TESTS=OFF \
    -DMURLA_BENCHMARKS=OFF -DMURLA_TOOLS=OFF -- fuzz_reply_line fuzz_files
  stage "fuzz: both targets, side by side" fuzz_side_by_side fuzz_reply_line fuzz_files
fi

echo "== tests"
stage "plain: configure and build" configure_and_build build/release \
  -DCMAKE_BUILD_TYPE=Release -DMURLA_WERROR=ON --
stage "plain: tests" xvfb-run -a ctest --test-dir build/release --output-on-failure -j "$jobs"
