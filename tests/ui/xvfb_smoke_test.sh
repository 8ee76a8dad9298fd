#!/usr/bin/env bash
# The real program under a private Xvfb: its window appears with the exact
# title in both title properties, it computes, and closing it ends the
# program with status 0. Usage: xvfb_smoke_test.sh COHENSF2 X11-CLOSE
set -euo pipefail
app=$1 close=$2
source "$(dirname "$0")/../support/xvfb_session.sh"

LC_ALL=da_DK.UTF-8 "$app" 2>/dev/null &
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
