#!/usr/bin/env bash
# Every label's and button's text fits its control on a real X server at
# each resolution the window tests use (Xvfb -dpi and Xft.dpi 96, 120, 144
# and 192), in the faces fontconfig gives this system: the window tests'
# own check of each window, run on xcb at the display's resolution, once
# with all of this system's fonts and once with only those of the run
# profile (scripts/setup.sh run). Then, with only DejaVu visible to
# fontconfig (what a system without the package's font dependency has), the
# program says on standard error which package its texts need.
# Usage: xvfb_text_fit_test.sh UI-TESTS COHENSF2
set -euo pipefail
ui_tests=$1 app=$2
for tool in xrdb openbox; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
source "$(dirname "$0")/../support/xvfb_session.sh"
work=$(mktemp -d)
wm_pid=""
stop_wm() { [ -z "$wm_pid" ] || kill "$wm_pid" 2>/dev/null || true; wm_pid=""; }
trap 'stop_wm; cleanup_xvfb; rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# A fontconfig that sees only the fonts in FOLDERS..., and otherwise the
# system's rules (the metric aliases among them).
fonts_conf() {
  local out=$1 folder
  shift
  {
    echo '<?xml version="1.0"?>'
    echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
    echo '<fontconfig>'
    for folder in "$@"; do echo "  <dir>$folder</dir>"; done
    echo "  <cachedir>$work/fontconfig-cache</cachedir>"
    echo '  <include ignore_missing="yes">/etc/fonts/conf.d</include>'
    echo '</fontconfig>'
  } >"$out"
}
# The folders of the font packages that `scripts/setup.sh run` installs:
# the fonts a user who builds with the README's run command has.
run_fonts=$(sed -n '/^run_packages=(/,/^)/p' "$(dirname "$0")/../../scripts/setup.sh" | grep -o 'fonts-[a-z0-9-]*')
run_folders=$(for p in $run_fonts; do dpkg -L "$p" 2>/dev/null | grep -E '\.(ttf|otf)$' | xargs -r -n1 dirname; done | sort -u)
[ -n "$run_folders" ] || { echo "SKIP: the run profile's fonts ($run_fonts) are not installed"; exit 77; }
# shellcheck disable=SC2086
fonts_conf "$work/run-fonts.conf" $run_folders

for dpi in 96 120 144 192; do
  stop_wm
  cleanup_xvfb
  start_xvfb -dpi "$dpi"
  echo "Xft.dpi: $dpi" | xrdb -nocpp -merge
  # The window tests wait for their window to be active, which takes a
  # window manager on X11.
  start_window_manager
  for fonts in system run-profile; do
    config=()
    [ $fonts = system ] || config=(FONTCONFIG_FILE="$work/run-fonts.conf")
    for suite in form1 tabel; do
      env "${config[@]}" QT_QPA_PLATFORM=xcb COHENSF2_UI_SUITE=$suite "$ui_tests" "everyControlAsDescribed:scale 1" \
        >"$work/out" 2>&1 ||
        { cat "$work/out"; echo "at $dpi dpi, with the $fonts fonts, the $suite window is not as designed"; exit 1; }
    done
  done
  echo "$dpi dpi: every text fits its control in both windows, with this system's fonts and with the run profile's"
done

dejavu=$(fc-list -f '%{file}\n' 'DejaVu Sans' | head -1)
[ -n "$dejavu" ] || { echo "SKIP: DejaVu Sans is not installed"; exit 77; }
fonts_conf "$work/fonts.conf" "$(dirname "$dejavu")"
FONTCONFIG_FILE=$work/fonts.conf "$app" 2>"$work/stderr" &
pid=$!
wait_for_window "^Cohen's  f\^2\$" >/dev/null
kill "$pid"
wait_for_exit "$pid" 10
cat "$work/stderr"
grep -q 'Debian package fonts-liberation' "$work/stderr" ||
  { echo "without a face of Arial's metrics the program said nothing about it"; exit 1; }
echo "PASS: texts fit at 96 to 192 dpi; a missing face is named on standard error"
