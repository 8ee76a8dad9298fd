#!/usr/bin/env bash
# A paste into the table window while the clipboard's owner goes away, as
# when a clipboard manager takes over: xclip offers a megabyte and is
# killed at a random moment of the transfer, ROUNDS times (default 15).
# The program must survive every round, and the table must then hold what
# arrived whole, or nothing: the last round's table, saved, is either empty
# or exactly the offered text.
# Usage: paste_test.sh COHENSF2
set -euo pipefail
app=$1
command -v xclip >/dev/null || { echo "SKIP: xclip is not installed"; exit 77; }
source "$(dirname "$0")/../support/xvfb_session.sh"
work=$(mktemp -d)
clip=""
trap 'cleanup_xvfb; end_processes "${pid:-}" "$clip"; rm -rf "$work"' EXIT
export TMPDIR=$work XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
head -c 786432 /dev/urandom | base64 -w 0 > "$work/offered"   # one line of 1 MiB

LC_ALL=C.UTF-8 QT_QPA_PLATFORMTHEME= XDG_CURRENT_DESKTOP= "$app" 2>"$work/stderr" &
pid=$!
xdotool windowfocus --sync "$(wait_for_window "^Cohen's  f\^2\$")"
xdotool key Tab Tab Return
table=$(wait_for_window '^Tabel$')
xdotool windowfocus --sync "$table"
xdotool key Tab
alive() { kill -0 "$pid" 2>/dev/null || { cat "$work/stderr"; echo "round $1: the program is gone"; exit 1; }; }
for ((round = 1; round <= ${ROUNDS:-15}; round++)); do
  xdotool key ctrl+a Delete
  xclip -selection clipboard -loops 1 < "$work/offered" &
  clip=$!
  sleep 0.2
  xdotool key ctrl+v
  sleep "0.0$((RANDOM % 10))"
  end_processes "$clip"
  clip=""
  sleep 0.5
  alive "$round"
done
# Let a paste still being laid out finish, then save the table.
for _ in $(seq 1 100); do xdotool windowfocus --sync "$table" 2>/dev/null && break; sleep 0.2; done
xdotool key shift+Tab Return
xdotool windowfocus --sync "$(wait_for_window '^(Save As|Gem som)$')"
xdotool type --delay 10 "$work/tabel.txt"
xdotool key Return
for _ in $(seq 1 100); do [ -e "$work/tabel.txt" ] && break; sleep 0.2; done
sleep 0.5
alive save
if [ -s "$work/tabel.txt" ]; then
  cmp "$work/tabel.txt" "$work/offered" || { echo "the table holds part of the offered text"; exit 1; }
  echo "the last paste arrived whole"
else
  echo "the last paste brought nothing"
fi
echo "PASS: ${ROUNDS:-15} pastes from a vanishing owner, the program alive, nothing inserted in part"
