#!/usr/bin/env bash
# Starts cohensf2 under a private Xvfb with its own session bus and the
# AT-SPI accessibility bus, reads it as a screen reader does, and presses
# its buttons through the screen reader's interface under a modal window.
# Usage: atspi_test.sh COHENSF2
set -euo pipefail
app=$1
for tool in dbus-launch /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIP: python3-pyatspi is not installed"; exit 77; }
source "$(dirname "$0")/../support/xvfb_session.sh"
export XDG_RUNTIME_DIR=$(mktemp -d)
eval "$(dbus-launch --sh-syntax)"
cleanup() {
  end_processes "${pid:-}" "${DBUS_SESSION_BUS_PID:-}"
  pkill -f "at-spi.*$XDG_RUNTIME_DIR" 2>/dev/null || true
  cleanup_xvfb
  rm -rf "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
# Each probe meets a freshly started program.
for probe in atspi_probe.py modality_probe.py; do
  LC_ALL=da_DK.UTF-8 "$app" 2>&9 &
  pid=$!
  /usr/bin/python3 "$(dirname "$0")/$probe"
  end_processes "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
done
exit 0
