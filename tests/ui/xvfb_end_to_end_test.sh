#!/usr/bin/env bash
# The whole program end to end under a private Xvfb, driven by keys: a
# value in a Danish locale, the table window, saving through the real save
# dialog, a failed save and the path proposed after it, closing both
# windows. The program runs with an empty home folder, which it must leave
# empty: it keeps no state between runs.
# Usage: xvfb_end_to_end_test.sh COHENSF2 COHENSF2-BATCH X11-CLOSE
set -euo pipefail
app=$1 batch=$2 close=$3
source "$(dirname "$0")/../support/xvfb_session.sh"
work=$(mktemp -d)
trap 'cleanup_xvfb; rm -rf "$work"' EXIT
# "X Y" of a window's centre on the screen.
centre() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
                           /Width:/ {w = $2} /Height:/ {h = $2} END {print int(x + w / 2), int(y + h / 2)}'
}
shot() { [ -n "${SCREENSHOT_DIR:-}" ] && command -v import >/dev/null && import -window root "$SCREENSHOT_DIR/$1.png" || true; }

export HOME=$work/home
mkdir "$HOME"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME
# A session bus, as every desktop session has; without one, libdbus would
# autolaunch a bus and record it under ~/.dbus.
session=()
command -v dbus-run-session >/dev/null && session=(dbus-run-session --)
# No desktop: Qt's own file dialog, not a portal.
LC_ALL=da_DK.UTF-8 QT_QPA_PLATFORMTHEME= XDG_CURRENT_DESKTOP= "${session[@]}" "$app" 2>"$work/stderr" &
pid=$!
main=$(wait_for_window "^Cohen's  f\^2\$")
xdotool windowfocus --sync "$main"

# 1. A value with a decimal comma, and Enter.
xdotool type --delay 30 '0,25'
xdotool key Return
sleep 0.3
shot main

# 2. "Lav tabel": Tab to "Beregn f^2", Tab to "Lav tabel", Enter.
xdotool key Tab Tab Return
table=$(wait_for_window '^Tabel$')
xdotool windowfocus --sync "$table"
sleep 0.3
shot table

# 3. "Gem tabellen" has the focus: Enter opens the save dialog. Type a name
#    without extension; the dialog's default suffix makes it tabel.txt.
xdotool key Return
dialog=$(wait_for_window '^(Save As|Gem som)$')
xdotool windowfocus --sync "$dialog"
sleep 0.3
xdotool type --delay 10 "$work/tabel"
xdotool key Return
for _ in $(seq 1 50); do [ -s "$work/tabel.txt" ] && break; sleep 0.1; done
"$batch" --table >"$work/expected.txt"
cmp "$work/expected.txt" "$work/tabel.txt"
echo "saved $(wc -c <"$work/tabel.txt") bytes, equal to cohensf2-batch --table"

# 4. A save into a missing folder fails aloud; the next dialog proposes
#    exactly that path, so that once the folder exists, Enter saves there.
sleep 0.3
xdotool key Return
dialog=$(wait_for_window '^(Save As|Gem som)$')
xdotool windowfocus --sync "$dialog"
sleep 0.3
xdotool key ctrl+a
xdotool type --delay 10 "$work/later/y.txt"
xdotool key Return
box=$(wait_for_window '^cohensf2$')
# The box belongs to the table window and is centred on it.
sleep 0.3
read -r bx by <<<"$(centre "$box")"
read -r tx ty <<<"$(centre "$table")"
[ $(( bx > tx ? bx - tx : tx - bx )) -le 2 ] && [ $(( by > ty ? by - ty : ty - by )) -le 2 ] ||
  { echo "the error box is centred at $bx,$by, the table window at $tx,$ty"; exit 1; }
xdotool windowfocus --sync "$box"
xdotool key Return
mkdir "$work/later"
sleep 0.3
xdotool windowfocus --sync "$table"
xdotool key Return
dialog=$(wait_for_window '^(Save As|Gem som)$')
xdotool windowfocus --sync "$dialog"
sleep 0.3
xdotool key Return
for _ in $(seq 1 50); do [ -s "$work/later/y.txt" ] && break; sleep 0.1; done
cmp "$work/expected.txt" "$work/later/y.txt"
echo "after the failed save the dialog proposed $work/later/y.txt again"

# 5. Another program destroys the table window: it counts as closed, the
#    main window takes input again, and "Lav tabel" opens it anew.
xdotool windowclose "$table"
xdotool windowfocus --sync "$main"
sleep 0.3
xdotool key Return
table=$(wait_for_window '^Tabel$')
echo "after the table window was destroyed, the main window opened it again"

# 6. Close both windows; the program ends with status 0.
"$close" "$table"
sleep 0.3
kill -0 "$pid"
"$close" "$main"
wait_for_exit "$pid" 10
echo "exit status: $exit_status"
[ "$exit_status" = 0 ] || { cat "$work/stderr"; exit 1; }
left=$(find "$HOME" -mindepth 1)
[ -z "$left" ] || { echo "left under the home folder:"; echo "$left"; exit 1; }
echo "PASS: end to end, nothing written under the home folder"
