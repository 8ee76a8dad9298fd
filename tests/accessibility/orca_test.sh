#!/usr/bin/env bash
# A real screen reader: Orca, headless, with speech-dispatcher and
# espeak-ng writing to a null sound device, on a private Xvfb and session
# bus. The main window is driven by keyboard; what Orca said is read from
# its debug log (its SPEECH OUTPUT lines). It must speak the result line
# after Enter, the edit box's whole text when the box gets the focus back,
# and the error box's message.
# Usage: orca_test.sh COHENSF2
set -euo pipefail
app=$1
for tool in orca dbus-launch /usr/libexec/at-spi-bus-launcher speech-dispatcher /usr/lib/speech-dispatcher-modules/sd_espeak-ng; do
  command -v "$tool" >/dev/null || [ -x "$tool" ] || { echo "SKIP: $tool is not installed"; exit 77; }
done
source "$(dirname "$0")/../support/xvfb_session.sh"
export XDG_RUNTIME_DIR=$(mktemp -d) XDG_CONFIG_HOME=$HOME/.config GSETTINGS_BACKEND=memory
# Speech goes to ALSA's null device: nothing is heard, nothing waits on a
# sound server that is not there.
mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher"
cat > "$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf" <<'CONF'
AudioOutputMethod "alsa"
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule espeak-ng
CONF
printf 'pcm.!default { type null }\n' > "$HOME/.asoundrc"
eval "$(dbus-launch --sh-syntax)"
log=$XDG_RUNTIME_DIR/orca.log
cleanup() {
  end_processes "${pid:-}" "${orca:-}" "${wm:-}"
  pkill -f "speech-dispatcher.*$XDG_RUNTIME_DIR" 2>/dev/null || true
  pkill -f "at-spi.*$XDG_RUNTIME_DIR" 2>/dev/null || true
  end_processes "${DBUS_SESSION_BUS_PID:-}"
  cleanup_xvfb
  rm -rf "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1

spoken() { grep -a "SPEECH OUTPUT" "$log" 2>/dev/null | sed 's/.*SPEECH OUTPUT: //' || true; }

start_window_manager
wm=$wm_pid
# One session: Orca, then the program driven by keyboard. Orca's own hang
# check (ten seconds, in its start and its end) kills it with SIGKILL when
# a loaded machine keeps it waiting; what it said is then lost with its
# log's last block, and the session is run once more.
session() {
  rm -f "$log"
  orca --replace --debug-file="$log" >/dev/null 2>&1 &
  orca=$!
  # Orca writes its log in blocks: what it said is read once it has ended.
  # Each step gets a generous while to be spoken.
  sleep 5

  LC_ALL=da_DK.UTF-8 "$app" 2>&9 &
  pid=$!
  main=$(wait_for_window "^Cohen's  f\^2\$")
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  sleep 2
  xdotool type --delay 50 '0,25'
  xdotool key Return
  sleep 3
  # Away to the button and back: Orca reads the edit box's whole text.
  xdotool key Tab
  sleep 1
  xdotool key shift+Tab
  sleep 2
  xdotool key ctrl+a
  xdotool type --delay 50 'abc'
  xdotool key Return
  sleep 3
  xdotool key Return
  sleep 1
  end_processes "$pid" "$orca"
  wait_for_exit "$orca" 10
  orca="" pid=""
}
session
if [ "$exit_status" = 137 ]; then
  echo "Orca's hang check ended it (SIGKILL); once more"
  session
  [ "$exit_status" != 137 ] || { echo "FAIL: Orca's hang check ended it twice"; exit 1; }
fi
spoken | grep -qF "Screen reader" || { echo "SKIP: Orca did not speak here"; exit 77; }
# In order: the result after Enter (the window shows " f^2 =" alone
# before), the edit box's whole text with its state ("0,25 selected";
# the word echoed after Enter is "0,25" alone), then the error box's message.
expected=(" f^2 = 0.333" "0,25 " "'abc' is not a valid floating point value.")
rest=$(spoken)
for phrase in "${expected[@]}"; do
  at=$(grep -nF -- "$phrase" <<<"$rest" | head -1 | cut -d: -f1 || true)
  if [ -z "$at" ]; then
    echo "FAIL: Orca did not say '$phrase' when it should; it said:"
    spoken | tail -n 20
    exit 1
  fi
  echo "said: $(sed -n "${at}p" <<<"$rest")"
  rest=$(tail -n +"$((at + 1))" <<<"$rest")
done
echo "PASS"
