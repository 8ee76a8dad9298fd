#!/usr/bin/env bash
# Takes the README's screenshot of both windows under a private Xvfb:
# 0,25 typed in a Danish locale, and the table window open.
# Usage: scripts/screenshot.sh [BUILD-DIR] [OUTPUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build} out=${2:-docs/screenshot.png}
source tests/support/xvfb_session.sh
work=$(mktemp -d)
[ -n "${XDG_RUNTIME_DIR:-}" ] || { export XDG_RUNTIME_DIR=$work/runtime; mkdir -m 700 "$XDG_RUNTIME_DIR"; }
LC_ALL=da_DK.UTF-8 "$build/app/cohensf2" 2>/dev/null &
pid=$!
trap 'kill $pid 2>/dev/null; cleanup_xvfb; rm -rf "$work"' EXIT
main=$(wait_for_window "^Cohen's  f\^2\$")
xdotool windowfocus --sync "$main"
xdotool type --delay 30 '0,25'
xdotool key Return
sleep 0.5
import -window "$main" "$work/main.png"
xdotool key Tab Tab Return
table=$(wait_for_window '^Tabel$')
sleep 0.5
import -window "$table" "$work/table.png"
mkdir -p "$(dirname "$out")"
# Side by side, top-aligned, on a neutral background.
convert -background '#d0d4da' "$work/main.png" -gravity north -splice 0x0 \
  \( -size 16x1 xc:'#d0d4da' \) "$work/table.png" +append -bordercolor '#d0d4da' -border 12 "$out"
echo "wrote $out"
