#!/usr/bin/env bash
# `cmake --install` to a fresh prefix puts every file where the desktop
# looks for it, and the desktop entry and AppStream data validate cleanly.
# Usage: install_test.sh BUILD-DIR SOURCE-DIR
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/cohensf2 bin/cohensf2-batch share/applications/cohensf2.desktop \
         share/metainfo/dk.cohensf2.cohensf2.metainfo.xml \
         share/icons/hicolor/scalable/apps/cohensf2.svg share/icons/hicolor/48x48/apps/cohensf2.png \
         share/man/man1/cohensf2.1.gz share/man/man1/cohensf2-batch.1.gz; do
  [ -s "$prefix/$f" ] || { echo "missing: $f"; exit 1; }
done
[ "$("$prefix/bin/cohensf2-batch" --table | wc -c)" = 916 ]
if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$prefix/share/applications/cohensf2.desktop")
  if [ -n "$out" ]; then echo "$out"; exit 1; fi
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/dk.cohensf2.cohensf2.metainfo.xml"
fi
grep -qx 'Exec=cohensf2' "$prefix/share/applications/cohensf2.desktop"
grep -qx 'Icon=cohensf2' "$prefix/share/applications/cohensf2.desktop"
zcat "$prefix/share/man/man1/cohensf2-batch.1.gz" | grep -q '^\.TH COHENSF2-BATCH 1'
# What whatis and apropos show is the NAME line as plain text, which must
# name f-squared, not f.
for page in cohensf2 cohensf2-batch; do
  name=$(zcat "$prefix/share/man/man1/$page.1.gz" | sed -n '/^\.SH NAME/{n;p;q}')
  case $name in *'f-squared'*) ;; *) echo "$page's NAME line does not name f-squared: $name"; exit 1 ;; esac
done
# The build's version is the packages' upstream version.
packaged=$(sed -n '1s/^[^(]*(\([^)-]*\).*/\1/p' "$source/debian/changelog")
# Both programs answer --version and --help without a display.
for program in cohensf2 cohensf2-batch; do
  version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/$program" --version)
  [ "$version" = "$program $packaged" ] || { echo "$program --version says '$version', debian/changelog $packaged"; exit 1; }
  env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/$program" --help | grep -q "^Usage: $program"
done
# Started with nowhere to show its window, the program says so in one line
# of its own and ends with status 1.
status=0
said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/cohensf2" 2>&1) || status=$?
[ "$status" = 1 ] && [ "$(wc -l <<<"$said")" = 1 ] && [[ $said == "cohensf2: no display"* ]] ||
  { echo "without a display: status $status, said:"; echo "$said"; exit 1; }
echo "PASS: installed to $prefix and validated"
