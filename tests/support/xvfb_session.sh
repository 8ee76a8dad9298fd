# Sourced by the X11 tests: starts a private Xvfb and sets DISPLAY, or exits
# with 77 (skipped) when Xvfb or the X tools are missing.
for tool in Xvfb xdotool xprop; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done
xvfb_fifo=$(mktemp -u)
mkfifo "$xvfb_fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$xvfb_fifo" 2>/dev/null &
xvfb_pid=$!
read -r -t 20 display_number <"$xvfb_fifo"
rm -f "$xvfb_fifo"
export DISPLAY=":$display_number"
cleanup_xvfb() { kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup_xvfb EXIT

# Waits for a visible window whose name matches the regex $1; prints its id.
wait_for_window() {
  local id=""
  for _ in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "no window named $1 appeared" >&2
  return 1
}

# Waits up to $2 seconds for our child process $1 to end; sets exit_status
# to its status, or to "timeout" (and kills it).
wait_for_exit() {
  exit_status=timeout
  for _ in $(seq 1 $(( $2 * 10 ))); do
    if ! kill -0 "$1" 2>/dev/null; then
      exit_status=0
      wait "$1" || exit_status=$?
      return 0
    fi
    sleep 0.1
  done
  kill "$1" 2>/dev/null || true
}
