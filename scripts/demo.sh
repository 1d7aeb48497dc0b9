#!/usr/bin/env bash
# Tries the tray without a Murla daemon on the machine: the tests' scripted daemons serve five
# roots in a temporary user folder (one synced, one syncing, one whose changes wait, one with open
# conflicts and recently deleted items, one whose daemon is not running), and the tray runs on this
# display over them. Arguments go to the tray, e.g. --open status. When the tray ends (Quit in its
# menu, or Ctrl-C here), the daemons end and the folder goes. With no display it prints the
# --probe --conflicts report instead, which has no recently deleted items, and ends.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-tray.sh murla-demo-daemons

folder=$(mktemp -d "${TMPDIR:-/tmp}/murla-demo-XXXXXX")
daemons=
cleanup() {
  if [ -n "$daemons" ]; then
    kill "$daemons" 2>/dev/null || true
    wait "$daemons" 2>/dev/null || true
  fi
  rm -rf "$folder"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The daemons say "ready" once they listen.
exec {said}< <(exec build/release/tests/support/murla-demo-daemons "$folder")
daemons=$!
read -r ready <&"$said" || true
if [ "${ready:-}" != ready ]; then
  echo "demo: the scripted daemons did not start" >&2
  exit 1
fi

# The registry, the tray's settings and its log stay in the temporary folder.
export MURLA_USER_DIR=$folder/data XDG_CONFIG_HOME=$folder/config
if [ -z "${DISPLAY:-}" ]; then
  echo "demo: no display here (DISPLAY is not set): this is what the tray would show" >&2
  build/release/src/main/murla-tray --probe --conflicts
else
  echo "demo: the tray runs over five demo roots in $folder; Quit in its menu or Ctrl-C ends the demo" >&2
  build/release/src/main/murla-tray "$@"
fi
