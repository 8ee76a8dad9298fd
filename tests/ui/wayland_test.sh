#!/usr/bin/env bash
# The program on a Wayland desktop, under a real compositor: weston's
# headless backend with XWayland, as Debian 13's default session offers
# both. With QT_QPA_PLATFORM unset, the program must come up through
# XWayland (an X11 window), compute a value, open the table window, save
# the table, and end with status 0 both when its window is closed and when
# the compositor goes away, leaving HOME empty. No synthetic key reaches a
# window here, so it is driven through the screen reader's interface.
# Usage: wayland_test.sh COHENSF2 COHENSF2-BATCH X11-CLOSE
set -euo pipefail
app=$1 batch=$2 close=$3
for tool in weston Xwayland xdotool dbus-launch /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIP: python3-pyatspi is not installed"; exit 77; }

source "$(dirname "$0")/../support/x11_wait.sh"
work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$HOME"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME QT_QPA_PLATFORM DISPLAY
weston_pid= app_pid=
cleanup() {
  end_processes "$app_pid" "${DBUS_SESSION_BUS_PID:-}"
  pkill -f "at-spi.*$XDG_RUNTIME_DIR" 2>/dev/null || true
  [ -z "$weston_pid" ] || { kill "$weston_pid" 2>/dev/null; wait "$weston_pid" 2>/dev/null; } || true
  rm -rf "$work"
}
trap cleanup EXIT

start_weston() {
  # Weston 12 and later name their backends without the file name.
  local backend=headless-backend.so
  [ "$(weston --version | sed -n 's/^weston \([0-9]*\).*/\1/p')" -lt 12 ] || backend=headless
  weston --backend=$backend --xwayland --socket=cohensf2-test --width=1280 --height=1024 \
    --idle-time=0 --log="$work/weston.log" 2>"$work/weston.stderr" &
  weston_pid=$!
  export WAYLAND_DISPLAY=cohensf2-test XDG_SESSION_TYPE=wayland DISPLAY=
  for _ in $(seq 1 300); do
    # The log appears only once weston is running; on a busy machine the
    # first look comes before that.
    [ -e "$work/weston.log" ] || { sleep 0.1; continue; }
    DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" 2>/dev/null | tail -1)
    [ -n "$DISPLAY" ] && [ -S "$XDG_RUNTIME_DIR/cohensf2-test" ] && break
    sleep 0.1
  done
  [ -n "$DISPLAY" ] || { cat "$work/weston.log"; echo "weston did not offer XWayland"; exit 1; }
  export DISPLAY
}
start_weston
# The bus is the test's, not the program's: its address file stays out of HOME.
eval "$(HOME=$work dbus-launch --sh-syntax)"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
export LC_ALL=da_DK.UTF-8 QT_QPA_PLATFORMTHEME= XDG_CURRENT_DESKTOP=
"$app" 2>"$work/stderr" &
app_pid=$!
main=$(wait_for_window "^Cohen's  f\^2\$")
echo "an X11 window through XWayland on $DISPLAY: $(xprop -id "$main" WM_CLASS)"
/usr/bin/python3 "$(dirname "$0")/../accessibility/wayland_probe.py" "$work/tabel.txt"
cmp "$work/tabel.txt" <("$batch" --table)
"$close" "$(wait_for_window '^Tabel$')"
sleep 0.3
"$close" "$main"
wait_for_exit "$app_pid" 10
[ "$exit_status" = 0 ] || { cat "$work/stderr"; echo "closed: exit status $exit_status"; exit 1; }
echo "closed: exit status 0"

# The session ends: the compositor, and XWayland with it, go away.
LC_ALL=da_DK.UTF-8 "$app" 2>"$work/stderr" &
app_pid=$!
wait_for_window "^Cohen's  f\^2\$" >/dev/null
kill "$weston_pid"
wait "$weston_pid" 2>/dev/null || true
weston_pid=
wait_for_exit "$app_pid" 10
[ "$exit_status" = 0 ] || { cat "$work/stderr"; echo "compositor gone: exit status $exit_status"; exit 1; }
echo "compositor gone: exit status 0"
app_pid=

leftovers=$(find "$HOME" -mindepth 1)
[ -z "$leftovers" ] || { echo "left under HOME: $leftovers"; exit 1; }
echo "PASS: XWayland under weston: computed, saved the table, status 0 at both endings, HOME empty"

# Natively on Wayland, where weston's headless backend offers no seat at
# all: Qt's input method used to crash the program as it drew its edit box.
start_weston
QT_QPA_PLATFORM=wayland "$app" 2>"$work/stderr" &
app_pid=$!
rm -f "$work/tabel.txt"
/usr/bin/python3 "$(dirname "$0")/../accessibility/wayland_probe.py" "$work/tabel.txt" ||
  { cat "$work/stderr"; echo "native Wayland without a seat: the probe failed"; exit 1; }
cmp "$work/tabel.txt" <("$batch" --table)
kill -s TERM "$app_pid"
wait_for_exit "$app_pid" 10
[ "$exit_status" = 143 ] || { cat "$work/stderr"; echo "native Wayland: exit status $exit_status, not 143"; exit 1; }
app_pid=
leftovers=$(find "$HOME" -mindepth 1)
[ -z "$leftovers" ] || { echo "left under HOME: $leftovers"; exit 1; }
echo "PASS: natively on Wayland without a seat: computed, saved the table, ended by SIGTERM, HOME empty"
