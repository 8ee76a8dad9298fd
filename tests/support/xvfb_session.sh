# Sourced by the X11 tests: starts a private Xvfb and sets DISPLAY, or exits
# with 77 (skipped) when Xvfb or the X tools are missing.
for tool in Xvfb xdotool xprop; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done
# -noreset: by default the server resets whenever its last client leaves,
# and refuses connections meanwhile; a probe or a polling xdotool leaving just
# as the program connects would then make the program fail to start.
# -displayfd lets Xvfb pick a free display and tells us once it is ready.
# XVFB_SCREEN sets the screen's size; start_xvfb's arguments go to Xvfb.
# Each X server also gets a home of its own, as a desktop session has one:
# what programs keep there (a window manager's log, the address of the
# session bus libdbus starts where none is set) goes with the server, never
# into the home of whoever runs the tests.
xvfb_pid="" xvfb_home=""
start_xvfb() {
  local fifo display_number
  xvfb_home=$(mktemp -d)
  export HOME=$xvfb_home
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -noreset -screen 0 "${XVFB_SCREEN:-1280x1024x24}" -nolisten tcp "$@" 3>"$fifo" 2>/dev/null &
  xvfb_pid=$!
  display_number=""
  read -r -t 20 display_number <"$fifo" || true
  rm -f "$fifo"
  [ -n "$display_number" ] || return 1
  export DISPLAY=":$display_number"
  xprop -root >/dev/null 2>&1
}
cleanup_xvfb() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  [ -z "$xvfb_home" ] || rm -rf "$xvfb_home"
  xvfb_pid="" xvfb_home=""
}
for attempt in 1 2 3; do
  start_xvfb && break
  cleanup_xvfb
  if [ "$attempt" = 3 ]; then
    echo "no usable Xvfb could be started" >&2
    exit 1
  fi
done
trap cleanup_xvfb EXIT

source "$(dirname "${BASH_SOURCE[0]}")/x11_wait.sh"
