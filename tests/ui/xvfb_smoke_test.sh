#!/usr/bin/env bash
# The real program under a private Xvfb: its window appears with the exact
# title in both title properties, it computes, and closing it ends the
# program with status 0. Then a start without a session bus.
# Usage: xvfb_smoke_test.sh COHENSF2 X11-CLOSE
set -euo pipefail
app=$1 close=$2
source "$(dirname "$0")/../support/xvfb_session.sh"

LC_ALL=da_DK.UTF-8 "$app" 2>&9 &
pid=$!
win=$(wait_for_window "^Cohen's  f\^2\$")

props=$(xprop -id "$win" _NET_WM_NAME WM_NAME WM_CLASS)
echo "$props"
grep -qxF "_NET_WM_NAME(UTF8_STRING) = \"Cohen's  f^2\"" <<<"$props"
grep -qE "^WM_NAME\([A-Z_]+\) = \"Cohen's  f\^2\"\$" <<<"$props"
grep -qxF 'WM_CLASS(STRING) = "cohensf2", "cohensf2"' <<<"$props"

xdotool windowfocus --sync "$win"
xdotool type --delay 30 '0,25'
xdotool key Return
sleep 0.3
kill -0 "$pid"

"$close" "$win"
wait_for_exit "$pid" 10
echo "exit status: $exit_status"
[ "$exit_status" = 0 ]
echo "PASS: window named exactly, computed, closed with status 0"

# No session bus set (a plain X login): the program starts none, so
# nothing is left under the home folder (libdbus's autolaunch records its
# bus in ~/.dbus) and no bus outlives the program.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"; cleanup_xvfb' EXIT
env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$runtime" "$app" 2>&9 &
pid=$!
win=$(wait_for_window "^Cohen's  f\^2\$")
"$close" "$win"
wait_for_exit "$pid" 10
[ "$exit_status" = 0 ]
left=$(find "$HOME" -mindepth 1)
[ -z "$left" ] || { echo "without a session bus, the program left: $left"; exit 1; }
echo "PASS: without a session bus, none was started and nothing was left in the home folder"
