#!/usr/bin/env bash
# The real program on X servers set as desktops set them at 125 % and 200 %
# (Xvfb -dpi D and Xft.dpi D), in device pixels: both windows are scaled
# once, by the layout rule, from the real resolution. The main window opens
# at (245,245) and grows with the resolution; the table window opens at
# (444,194), 834 x 432 up to 120 dpi and larger above, on its screen, as a
# transient of the main window. Then, under a
# window manager: a minimized table window comes back with the main
# window, and when the X server dies the program ends with status 0.
# Usage: xvfb_dpi_test.sh COHENSF2 X11-CLOSE
set -euo pipefail
app=$1 close=$2
for tool in xrdb xwininfo openbox; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
XVFB_SCREEN=1920x1200x24
source "$(dirname "$0")/../support/xvfb_session.sh"
wm_pid=""
trap 'cleanup_xvfb; [ -z "$wm_pid" ] || kill "$wm_pid" 2>/dev/null || true' EXIT

# "X,Y WxH" of a window's client area on the screen.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
                           /Width:/ {w = $2} /Height:/ {h = $2} END {print x "," y " " w "x" h}'
}
wm_state() { xprop -id "$1" WM_STATE | awk '/window state:/ {print $3}'; }
wait_for_state() {
  for _ in $(seq 1 50); do [ "$(wm_state "$1")" = "$2" ] && return 0; sleep 0.1; done
  echo "window $1 is $(wm_state "$1"), not $2" >&2
  return 1
}

# The designed 446 x 291 client area worked through the rule, for the face
# the set-up installs (Liberation Sans for "MS Sans Serif"):
#   Xft.dpi  96: font 18*96/120  = 14 px, "0" 16 px high: 446*16/24 x 291*16/24 = 297 x 194
#   Xft.dpi 120: font 18 px,              "0" 21 px high:                          390 x 255
#   Xft.dpi 144: font 18*144/120 = 22 px, "0" 25 px high:                          465 x 303
#   Xft.dpi 192: font 18*192/120 = 29 px, "0" 34 px high:                          632 x 412
# The table window (834 x 432 as designed, frame included) keeps that size
# up to 120 dpi; above, it grows with its controls, by the height of "0"
# in its 13 px font made for the resolution, over 16:
#   Xft.dpi 144: font 16 px, "0" 19 px high: 834*19/16 x 432*19/16 =  990 x 513
#   Xft.dpi 192: font 21 px, "0" 25 px high:                        1303 x 675
# and stays on its screen, within room for a title bar above and below and
# a border at each side (56 and 8 px at 192 dpi, 70 and 10 at 240): on a
# 1366 x 768 one it is capped to 1303 x 656 at (55, 56).
# A scale asked of Qt goes through the same rule: 96 dpi at twice is 192.
# Without a window manager a window is kept on its screen by the program:
# on a 1024 x 600 one at 240 dpi the main window moves up to (245,70), and
# the table window, capped, opens at (10,70) 1004 x 460.
for case in "96 1 1920x1200 245,245_297x194 444,194_834x432" "120 1 1920x1200 245,245_390x255 444,194_834x432" \
            "144 1 1920x1200 245,245_465x303 444,194_990x513" "192 1 1920x1200 245,245_632x412 444,194_1303x675" \
            "192 1 1366x768 245,245_632x412 55,56_1303x656" "96 2 1920x1200 245,245_632x412 444,194_1303x675" \
            "240 1 1024x600 245,70_762x497 10,70_1004x460"; do
  read -r dpi scale screen main_geometry table_geometry <<<"$case"
  cleanup_xvfb
  XVFB_SCREEN=${screen}x24
  start_xvfb -dpi "$dpi"
  echo "Xft.dpi: $dpi" | xrdb -nocpp -merge
  QT_SCALE_FACTOR=$scale "$app" 2>&9 &
  pid=$!
  main=$(wait_for_window "^Cohen's  f\^2\$")
  sleep 0.3
  got=$(geometry "$main")
  echo "Xft.dpi $dpi, QT_SCALE_FACTOR $scale, $screen: main window $got"
  [ "$got" = "${main_geometry/_/ }" ]
  xdotool windowfocus --sync "$main"
  xdotool key Tab Tab Return
  table=$(wait_for_window '^Tabel$')
  sleep 0.3
  got=$(geometry "$table")
  echo "Xft.dpi $dpi, QT_SCALE_FACTOR $scale, $screen: table window $got"
  [ "$got" = "${table_geometry/_/ }" ]
  xprop -id "$table" WM_TRANSIENT_FOR | grep -q "$(printf '0x%x' "$main")"
  "$close" "$table"
  sleep 0.2
  "$close" "$main"
  wait_for_exit "$pid" 10
  [ "$exit_status" = 0 ]
done
XVFB_SCREEN=1920x1200x24

echo "== under a window manager"
cleanup_xvfb
start_xvfb
start_window_manager
"$app" 2>&9 &
pid=$!
main=$(wait_for_window "^Cohen's  f\^2\$")
xdotool windowactivate --sync "$main"
xdotool key Tab Tab Return
table=$(wait_for_window '^Tabel$')
sleep 0.3
xdotool windowminimize "$table"
wait_for_state "$table" Iconic
wait_for_state "$main" Iconic
echo "minimizing the table window minimized the main window too"
xdotool windowactivate "$main"
wait_for_state "$main" Normal
wait_for_state "$table" Normal
echo "restoring the main window brought the table window back"

# The display goes away under the running program: an ordinary end, even
# when the program writes to its socket before it reads that it is closed.
kill -PIPE "$pid"
sleep 0.2
kill -0 "$pid"
kill "$wm_pid" 2>/dev/null || true
wm_pid=""
cleanup_xvfb
wait_for_exit "$pid" 10
echo "exit status after the X server died: $exit_status"
[ "$exit_status" = 0 ]
echo "PASS: scaled once at 96 to 192 dpi, a transient table window on its screen, kept in reach, status 0 without a display"
