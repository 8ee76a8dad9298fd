#!/usr/bin/env bash
# The real program under a private Xvfb: its window appears with the exact
# title in both title properties, it computes, and closing it ends the
# program with status 0. Then the same start with no thread to spare.
# Usage: xvfb_smoke_test.sh COHENSF2 X11-CLOSE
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

# No thread to spare (the user's process limit reached): the first thread
# the program asks for, the one that chooses its fonts, is refused. It
# chooses them itself and starts as usual (it used to abort).
strace -o /dev/null true 2>/dev/null || { echo "SKIP (second part): strace cannot trace here"; exit 0; }
trace=$(mktemp)
trap 'rm -f "$trace"; cleanup_xvfb' EXIT
# A sanitizer's leak check cannot stop a traced program's threads.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
  strace -f -qq -o "$trace" -e trace=clone3 -e inject=clone3:error=EAGAIN:when=1 "$app" 2>/dev/null &
pid=$!
win=$(wait_for_window "^Cohen's  f\^2\$")
grep -q 'INJECTED' "$trace" || { echo "no thread creation was refused: the check did not run"; exit 1; }
"$close" "$win"
wait_for_exit "$pid" 10
echo "exit status with no thread to spare: $exit_status"
[ "$exit_status" = 0 ]
echo "PASS: with no thread to spare, the window still appears and closes with status 0"
