# Sourced: waiting for X11 windows and for our child processes.

# Under set -e a failing command ends the test without a word; say which
# (its first line: a command can be a whole awk program).
# The program's standard error, where a test starts it with 2>&9, is shown
# with it. Its file is unlinked at once: nothing is left, however the test
# ends.
report_failure() {
  echo "$0:$1: \"${2%%$'\n'*}\" failed with status $3" >&2
  if [ -s /dev/fd/9 ]; then echo "the program's standard error:"; tail -n 60 /dev/fd/9; fi >&2
}
errors_file=$(mktemp)
exec 9<>"$errors_file"
rm -f "$errors_file"
set -E
trap 'report_failure "$LINENO" "$BASH_COMMAND" "$?"' ERR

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

# Ends the processes whose ids are given; empty ids are passed over (a bare
# "kill 0" would end the whole process group, the test runner with it).
end_processes() {
  local p
  for p in "$@"; do
    [ -n "$p" ] && kill "$p" 2>/dev/null || true
  done
}

# Starts openbox on $DISPLAY, sets wm_pid, and waits until it manages the
# screen.
start_window_manager() {
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  for _ in $(seq 1 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
}
