#!/usr/bin/env bash
# `cmake --install` to a fresh prefix puts every file where the desktop
# looks for it, and the desktop entry and AppStream data validate cleanly.
# Usage: install_test.sh BUILD-DIR
set -euo pipefail
build=$1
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
  # The one hint left: Education and Science are both main categories.
  if grep -v 'contains more than one main category' <<<"$out" | grep .; then exit 1; fi
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/dk.cohensf2.cohensf2.metainfo.xml"
fi
grep -qx 'Exec=cohensf2' "$prefix/share/applications/cohensf2.desktop"
grep -qx 'Icon=cohensf2' "$prefix/share/applications/cohensf2.desktop"
zcat "$prefix/share/man/man1/cohensf2-batch.1.gz" | grep -q '^\.TH COHENSF2-BATCH 1'
echo "PASS: installed to $prefix and validated"
