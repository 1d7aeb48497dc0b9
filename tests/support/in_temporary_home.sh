#!/bin/sh
# Runs a test program (the arguments: the program and its own arguments) in a folder of its own,
# made in the temporary folder: a fresh home with its XDG folders (configuration, cache, data,
# state, the runtime folder, so also dconf's, GTK's, WebKit's, Mesa's shader and fontconfig's
# caches), and TMPDIR inside it. Nothing the program or what it starts writes there reaches the
# person's home or the temporary folder itself. The folder goes, with everything in it, when the
# program ends; the program's exit status is the script's, and a program a signal ended ends the
# script with the same signal, so CTest reports it as it would the program's own end.
set -u
base=$(mktemp -d "${TMPDIR:-/tmp}/murla-test-run-XXXXXX") || exit 125
trap 'rm -rf "$base"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

home=$base/home
mkdir -p "$home/.config" "$home/.cache" "$home/.local/share" "$home/.local/state" "$base/runtime" "$base/tmp"
chmod 700 "$base/runtime"
# Its TMPDIR is open to every user, as the temporary folder is (tests act as another user on
# folders they make there), and the way to it from the temporary folder passable. Where a folder
# above the temporary folder is closed to others, the tests that act as another user skip, naming it.
chmod 711 "$base"
chmod 1777 "$base/tmp"
export HOME="$home" \
  XDG_CONFIG_HOME="$home/.config" \
  XDG_CACHE_HOME="$home/.cache" \
  XDG_DATA_HOME="$home/.local/share" \
  XDG_STATE_HOME="$home/.local/state" \
  XDG_RUNTIME_DIR="$base/runtime" \
  TMPDIR="$base/tmp"

status=0
"$@" || status=$?
if [ "$status" -gt 128 ] && [ "$status" -lt 160 ]; then
  rm -rf "$base"
  trap - EXIT HUP INT TERM
  kill -s "$(kill -l "$status")" $$
fi
exit "$status"
