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
# XWayland's sockets live in /tmp/.X11-unix, which the system makes at boot
# when X is installed; weston 10 crashes without it. Made here only if
# missing, and then removed again.
made_x11_unix=
if [ ! -d /tmp/.X11-unix ]; then
  mkdir -m 1777 /tmp/.X11-unix
  made_x11_unix=yes
fi
weston_pid= app_pid= compositor_pid=
cleanup() {
  end_processes "$app_pid" "${DBUS_SESSION_BUS_PID:-}"
  pkill -f "at-spi.*$XDG_RUNTIME_DIR" 2>/dev/null || true
  for pid in "$weston_pid" "$compositor_pid"; do
    [ -z "$pid" ] || { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; } || true
  done
  rm -rf "$work"
  [ -z "$made_x11_unix" ] || rmdir /tmp/.X11-unix 2>/dev/null || true
}
trap cleanup EXIT

start_weston() {
  # Weston 12 and later name their backends without the file name.
  local backend=headless-backend.so
  [ "$(weston --version | sed -n 's/^weston \([0-9]*\).*/\1/p')" -lt 12 ] || backend=headless
  weston --backend=$backend --xwayland --socket=wayland-test --width=1280 --height=1024 \
    --idle-time=0 --log="$work/weston.log" 2>"$work/weston.stderr" &
  weston_pid=$!
  export WAYLAND_DISPLAY=wayland-test XDG_SESSION_TYPE=wayland DISPLAY=
  for _ in $(seq 1 300); do
    # The log appears only once weston is running; on a busy machine the
    # first look comes before that.
    [ -e "$work/weston.log" ] || { sleep 0.1; continue; }
    DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" 2>/dev/null | tail -1)
    [ -n "$DISPLAY" ] && [ -S "$XDG_RUNTIME_DIR/wayland-test" ] && break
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

# Natively on Wayland, under two compositors: weston's headless backend,
# which offers no seat at all (Qt's input method used to crash the program
# as it drew its edit box), and sway's, with a seat, run as a user of its
# own since sway refuses root, with no X server in its session, so the
# program's own choice falls back to Wayland. Each run checks the titles, a
# computation, the table window and a save (wayland_probe.py), or the modal
# table window under the screen reader's presses (modality_probe.py); the
# first ends by SIGTERM (143), the second by the compositor's end, with
# the status Qt's Wayland plugin gives it. Both leave nothing in HOME or in
# the session's runtime folder.
# Usage: native_run WHO PROBE ENDING (WHO: a uid, or self), with $compositor_pid running
native_run() {
  local who=$1 probe=$2 ending=$3 expected as=()
  [ "$who" = self ] || as=(setpriv "--reuid=$who" "--regid=$who" --clear-groups)
  rm -f "$saves/tabel.txt"
  # The session bus is the user's own: a bus refuses other users.
  eval "$(HOME=$work "${as[@]}" dbus-launch --sh-syntax)"
  "${as[@]}" "$kit/cohensf2" 2>"$work/stderr" &
  app_pid=$!
  "${as[@]}" /usr/bin/python3 "$kit/$probe" "$saves/tabel.txt" ||
    { cat "$work/stderr"; echo "on Wayland ($compositor): $probe failed"; exit 1; }
  [ "$probe" != wayland_probe.py ] || cmp "$saves/tabel.txt" <("$batch" --table)
  if [ "$ending" = SIGTERM ]; then
    expected=143
    kill -s TERM "$app_pid"
  else
    # Natively, Qt's Wayland plugin ends the program itself when the
    # compositor goes: _exit(1) in Qt 6.4, _exit(-1) in 6.8.
    expected="1 255"
    kill "$compositor_pid"
    wait "$compositor_pid" 2>/dev/null || true
    compositor_pid=
  fi
  wait_for_exit "$app_pid" 10
  [[ " $expected " == *" $exit_status "* ]] ||
    { cat "$work/stderr"; echo "on Wayland ($compositor), $ending: exit status $exit_status, not $expected"; exit 1; }
  app_pid=
  end_processes "$DBUS_SESSION_BUS_PID"
  pkill -f "at-spi.*$XDG_RUNTIME_DIR" 2>/dev/null || true
  leftovers=$(find "$HOME" "$XDG_RUNTIME_DIR" -mindepth 1 \( -name 'cohensf2*' -o -path "$HOME/*" \) -print)
  [ -z "$leftovers" ] || { echo "on Wayland ($compositor), $ending: left $leftovers"; exit 1; }
  echo "PASS: on Wayland ($compositor): $probe, ended by $ending with status $exit_status, nothing left"
}

end_processes "$DBUS_SESSION_BUS_PID"
saves=$work/saves
mkdir "$saves"
# The test user may not reach the build tree (a clone under /root): the
# program and the probes run from a copy of their own. The program keeps
# its name, from which it takes its title.
kit=$work/kit
mkdir -m 755 "$kit"
cp "$app" "$kit/cohensf2"
cp "$(dirname "$0")"/../accessibility/{atspi_tree,wayland_probe,modality_probe,frames_probe}.py "$kit/"
chmod -R a+rX "$kit"
compositor=weston
start_weston
compositor_pid=$weston_pid weston_pid=
export QT_QPA_PLATFORM=wayland
native_run self wayland_probe.py SIGTERM
native_run self modality_probe.py compositor
kill "$compositor_pid" 2>/dev/null || true
wait "$compositor_pid" 2>/dev/null || true

command -v sway >/dev/null || { echo "SKIP: sway is not installed; the weston runs passed"; exit 77; }
compositor=sway
# sway refuses root: as root, nobody runs it (the session bus needs a user
# the system knows); any other user runs it as themselves.
unset QT_QPA_PLATFORM DISPLAY
export XDG_RUNTIME_DIR=$work/runtime-sway HOME=$work/home-sway
mkdir -m 700 "$XDG_RUNTIME_DIR" "$HOME"
if [ "$(id -u)" -eq 0 ]; then
  user=65534
  as_user=(setpriv --reuid=$user --regid=$user --clear-groups)
  chown "$user:$user" "$XDG_RUNTIME_DIR" "$HOME" "$saves"
  chmod 755 "$work"
else
  user=self as_user=()
fi
printf 'xwayland disable\n' >"$work/sway.config"
start_sway() {
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    "${as_user[@]}" sway -c "$work/sway.config" >"$work/sway.log" 2>&1 &
  compositor_pid=$!
  WAYLAND_DISPLAY=
  for _ in $(seq 1 100); do
    WAYLAND_DISPLAY=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -type s -name 'wayland-[0-9]*' -printf '%f\n' | head -1)
    [ -n "$WAYLAND_DISPLAY" ] && break
    sleep 0.1
  done
  [ -n "$WAYLAND_DISPLAY" ] || { cat "$work/sway.log"; echo "sway did not start"; exit 1; }
  export WAYLAND_DISPLAY
}
start_sway
native_run $user wayland_probe.py SIGTERM
native_run $user modality_probe.py compositor

# On a 1366 x 768 output at 175 % and 200 % (780 x 438 and 683 x 384), where
# the table window is capped, sway centres every window itself and reports
# no frame: the error box, the table window and the save dialog must each
# lie whole on the output, title bar included (frames_probe.py asks sway).
# Natively at 175 %, through XWayland at 200 %: that is a sway session's
# default for this program, which prefers X11.
printf 'output HEADLESS-1 mode 1366x768 scale 1.75\nxwayland disable\n' >"$work/sway.config"
start_sway
compositor="sway at 175 %, natively"
OUTPUT=780x438 SWAYSOCK=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -type s -name 'sway-ipc.*' | head -1) \
  native_run $user frames_probe.py SIGTERM
kill "$compositor_pid"; wait "$compositor_pid" 2>/dev/null || true
printf 'output HEADLESS-1 mode 1366x768 scale 2\nxwayland enable\nexec sh -c "echo \\$DISPLAY >%s/display"\n' \
  "$XDG_RUNTIME_DIR" >"$work/sway.config"
start_sway
for _ in $(seq 1 100); do [ -s "$XDG_RUNTIME_DIR/display" ] && break; sleep 0.1; done
DISPLAY=$(cat "$XDG_RUNTIME_DIR/display")
rm "$XDG_RUNTIME_DIR/display"
[ -n "$DISPLAY" ] || { cat "$work/sway.log"; echo "sway offered no XWayland"; exit 1; }
compositor="sway at 200 %, through XWayland"
OUTPUT=683x384 DISPLAY=$DISPLAY SWAYSOCK=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -type s -name 'sway-ipc.*' | head -1) \
  native_run $user frames_probe.py SIGTERM
