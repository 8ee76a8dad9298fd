#!/usr/bin/env bash
# Every way the program can end leaves nothing behind, as the save dialog
# (whose history Qt would keep) writes nothing at all: after the dialog
# has been used, SIGTERM, SIGINT and SIGHUP (the session logging out) end
# it as a close does, through the event loop, reported as that signal's
# end, an idle program within 800 ms (not after the handler's one-second
# fallback); an X server that dies ends it with
# status 0; SIGKILL leaves nothing either. HOME, TMPDIR and the session's
# runtime folder hold nothing of the program's each time; where the session
# has no runtime folder, none is left in TMPDIR. SIGTERM ends it
# within a second and a half while its GUI thread is busy with a pasted
# line of a million characters.
# Usage: endings_test.sh COHENSF2
set -euo pipefail
app=$1
source "$(dirname "$0")/../support/xvfb_session.sh"
work=$(mktemp -d)
trap 'cleanup_xvfb; end_processes "${pid:-}" "${DBUS_SESSION_BUS_PID:-}"; rm -rf "$work"' EXIT
export HOME=$work/home TMPDIR=$work/tmp XDG_RUNTIME_DIR=$work/runtime
mkdir "$HOME" "$TMPDIR"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# A session bus, as every desktop session has (without one, libdbus would
# autolaunch one and record it under ~/.dbus); its own files stay out of HOME.
command -v dbus-launch >/dev/null || { echo "SKIP: dbus-launch is not installed"; exit 77; }
eval "$(HOME=$work dbus-launch --sh-syntax)"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME

# Starts the program, saves the table through the dialog once, opens the
# dialog again and leaves it open.
start_with_the_dialog_used() {
  LC_ALL=C.UTF-8 QT_QPA_PLATFORMTHEME= XDG_CURRENT_DESKTOP= "$app" 2>"$work/stderr" &
  pid=$!
  xdotool windowfocus --sync "$(wait_for_window "^Cohen's  f\^2\$")"
  xdotool key Tab Tab Return
  xdotool windowfocus --sync "$(wait_for_window '^Tabel$')"
  xdotool key Return
  xdotool windowfocus --sync "$(wait_for_window '^(Save As|Gem som)$')"
  xdotool type --delay 10 "$work/tabel.txt"
  xdotool key Return
  for _ in $(seq 1 50); do [ -s "$work/tabel.txt" ] && break; sleep 0.1; done
  rm -f "$work/tabel.txt"
  sleep 0.3
  xdotool key Return
  wait_for_window '^(Save As|Gem som)$' >/dev/null
  expect_nothing_left "with the dialog open again"
}

expect_nothing_left() {
  local left
  left=$(find "$TMPDIR" "$HOME" -mindepth 1; find "$XDG_RUNTIME_DIR" -mindepth 1 \( -iname '*cohensf2*' -o -iname '*QtProject*' \))
  [ -z "$left" ] || { echo "$1: left behind: $left"; exit 1; }
}

for signal in TERM INT HUP; do
  start_with_the_dialog_used
  # Idle: the event loop reads the signal at once (the handler's own
  # fallback waits a second).
  sleep 0.5
  sent=$(date +%s%N)
  kill -s "$signal" "$pid"
  exit_status=0
  wait "$pid" || exit_status=$?
  took=$(( ($(date +%s%N) - sent) / 1000000 ))
  expected=$((128 + $(kill -l "$signal")))
  [ "$exit_status" = "$expected" ] || { cat "$work/stderr"; echo "SIG$signal: exit status $exit_status, not $expected"; exit 1; }
  # Below the handler's one-second fallback, so the loop read it; a bound
  # wide enough for the sanitizer build on a busy machine (341 ms seen at
  # load 20 on 2 cores; 219 ms with 60 spinning processes on 15).
  [ "$took" -le 800 ] || { echo "SIG$signal: an idle program ended after $took ms"; exit 1; }
  expect_nothing_left "SIG$signal"
  echo "SIG$signal: ended as by the signal ($exit_status) in $took ms, nothing left behind"
done

# A busy GUI thread: a line of a million characters pasted into the table
# (xclip owns the clipboard) keeps it laying out text for many seconds.
if command -v xclip >/dev/null; then
  start_with_the_dialog_used
  xdotool key Escape
  xdotool windowfocus --sync "$(wait_for_window '^Tabel$')"
  xdotool key Tab
  head -c 1000000 /dev/zero | tr '\0' 'x' | xclip -selection clipboard -loops 1 &
  clip=$!
  sleep 0.5
  xdotool key ctrl+v
  sleep 1
  sent=$(date +%s%N)
  kill -s TERM "$pid"
  wait_for_exit "$pid" 10
  took=$(( ($(date +%s%N) - sent) / 1000000 ))
  end_processes "$clip"
  [ "$exit_status" = 143 ] || { cat "$work/stderr"; echo "busy, SIGTERM: exit status $exit_status, not 143"; exit 1; }
  # The fallback's second and its tidying; a bound wide enough for the
  # sanitizer build on a busy machine (373 ms seen with 60 spinning
  # processes on 15 cores).
  [ "$took" -le 1500 ] || { echo "busy, SIGTERM: ended after $took ms"; exit 1; }
  expect_nothing_left "busy, SIGTERM"
  echo "busy, SIGTERM: ended as by the signal in $took ms, nothing left behind"
else
  echo "xclip is not installed: the busy case is not run"
fi

# SIGKILL: nothing to tidy, as nothing was written.
start_with_the_dialog_used
kill -s KILL "$pid"
wait_for_exit "$pid" 10
expect_nothing_left "SIGKILL"
echo "SIGKILL: nothing left behind"

# Without a runtime folder in the environment (a bare X login, su, cron):
# none is left in TMPDIR, after a close or a kill, and Qt says nothing.
for signal in TERM KILL; do
  env -u XDG_RUNTIME_DIR LC_ALL=C.UTF-8 "$app" 2>"$work/stderr" &
  pid=$!
  wait_for_window "^Cohen's  f\^2\$" >/dev/null
  sleep 0.3
  kill -s "$signal" "$pid"
  wait_for_exit "$pid" 10
  expect_nothing_left "no XDG_RUNTIME_DIR, SIG$signal"
  if grep -q XDG_RUNTIME_DIR "$work/stderr"; then
    cat "$work/stderr"
    echo "no XDG_RUNTIME_DIR, SIG$signal: Qt warned"
    exit 1
  fi
  echo "no XDG_RUNTIME_DIR, SIG$signal: nothing left behind, no warning"
done

start_with_the_dialog_used
cleanup_xvfb
wait_for_exit "$pid" 10
[ "$exit_status" = 0 ] || { cat "$work/stderr"; echo "display gone: exit status $exit_status"; exit 1; }
expect_nothing_left "display gone"
echo "display gone: status 0, nothing left behind"
echo "PASS: every ending leaves nothing behind, and a session signal ends an idle program at once"
