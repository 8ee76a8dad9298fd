#!/usr/bin/env bash
# The save dialog never stops the program, wherever the user types or goes:
# a folder that holds a FIFO, and (as root, where its files can block a
# reader) /proc. After each path is typed, Escape (twice, where the first
# closes the completion list) must close the dialog: a program that waits
# on such a file would never close it.
# Usage: dialog_responsive_test.sh COHENSF2
set -euo pipefail
app=$1
source "$(dirname "$0")/../support/xvfb_session.sh"
work=$(mktemp -d)
trap 'cleanup_xvfb; end_processes "${pid:-}"; rm -rf "$work"' EXIT
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
mkdir "$HOME" "$work/fifos"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkfifo "$work/fifos/pipe" "$work/fifos/pipe.txt"
paths=("$work/fifos/" "$work/fifos/pipe" "$work/fifos/pipe.txt")
[ "$(id -u)" -ne 0 ] || paths+=(/proc/ /proc/kmsg /proc/tabel.txt /sys/kernel/)

LC_ALL=C.UTF-8 QT_QPA_PLATFORMTHEME= XDG_CURRENT_DESKTOP= "$app" 2>"$work/stderr" &
pid=$!
xdotool windowfocus --sync "$(wait_for_window "^Cohen's  f\^2\$")"
xdotool key Tab Tab Return
table=$(wait_for_window '^Tabel$')
for path in "${paths[@]}"; do
  xdotool windowfocus --sync "$table"
  xdotool key Return
  xdotool windowfocus --sync "$(wait_for_window '^(Save As|Gem som)$')"
  xdotool key ctrl+a
  xdotool type --delay 40 "$path"
  sleep 0.5
  # The first Escape may only close the completion list under the name.
  xdotool key Escape
  sleep 0.2
  xdotool search --onlyvisible --name '^(Save As|Gem som)$' >/dev/null 2>&1 && xdotool key Escape
  # A program that stopped answering never closes it; ten seconds are wide
  # enough for the sanitizer build on a busy machine.
  closed=no
  for _ in $(seq 1 100); do
    xdotool search --onlyvisible --name '^(Save As|Gem som)$' >/dev/null 2>&1 || { closed=yes; break; }
    sleep 0.1
  done
  [ $closed = yes ] || { echo "the program stopped answering at $path"; [ -z "${COHENSF2_DEBUG_HANG:-}" ] || gdb -p "$pid" -batch -ex "thread apply all bt 12" 2>/dev/null | grep -E "^#|^Thread" | head -60; exit 1; }
  echo "answered at $path"
done
echo "PASS: the save dialog kept the program answering"
