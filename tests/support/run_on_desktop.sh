#!/bin/sh
# Runs a test program on a desktop of its own: a fresh Xvfb, which picks a free display number
# itself (so parallel tests never race for one), and a private D-Bus session bus. Both end with
# the program; the program's exit code is the script's.
set -u
work=$(mktemp -d) || exit 1
xvfb=
cleanup() {
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
# Xvfb writes its display number once it accepts clients.
tries=0
until [ -s "$work/display" ]; do
  if ! kill -0 "$xvfb" 2>/dev/null || [ "$tries" -ge 600 ]; then
    echo "run_on_desktop: Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.1
done
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY
unset WAYLAND_DISPLAY
# No accessibility bus: starting one per test only slows the tests down.
NO_AT_BRIDGE=1
export NO_AT_BRIDGE
dbus-run-session -- "$@"
