#!/usr/bin/env bash
# The Debian packages, made the way the README tells users to make them.
#
# Copies the source tree into two folders of different names and depths,
# runs `dpkg-buildpackage -us -uc -b` in each (the second with
# DEB_BUILD_OPTIONS=nocheck), and checks that:
#   - neither build warns about our own sources;
#   - both builds give byte-identical .deb files (reproducible);
#   - lintian reports no error and no warning;
#   - hardening-check says "yes" to everything for every program;
#   - cohensf2-batch depends on no Qt library.
# Nothing is installed here: the packages are installed and tested
# (autopkgtest, debian/tests) only inside the clean root of
# tests/stages/debian_root.sh.
# Usage: deb_test.sh SOURCE-DIR
set -euo pipefail
src=$(realpath "$1")
for tool in dpkg-buildpackage dpkg-checkbuilddeps lintian hardening-check; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/../support/copy_tree.sh"
source "$(dirname "$0")/../support/source_warnings.sh"
a=$work/a/cohensf2
b=$work/other-folder/deeper/cohensf2-copy
copy_tree "$src" "$a"
copy_tree "$src" "$b"

(cd "$a" && dpkg-checkbuilddeps)
echo "== building in $a"
(cd "$a" && dpkg-buildpackage -us -uc -b >"$work/a.log" 2>&1) || { tail -n 60 "$work/a.log"; exit 1; }
grep -q 'tests passed' "$work/a.log" || { echo "dh_auto_test ran no tests"; exit 1; }
echo "== building in $b without tests"
(cd "$b" && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b >"$work/b.log" 2>&1) || { tail -n 60 "$work/b.log"; exit 1; }
if grep -q 'tests passed' "$work/b.log"; then echo "nocheck was not honoured"; exit 1; fi

echo "== no compiler warning in our own sources, with Debian's build flags"
# Debian's flags (_FORTIFY_SOURCE=3, -Wformat-security, ...) warn about
# things our own builds' flags do not; any release's compiler may add more.
for tree in a b; do
  dir=$([ $tree = a ] && echo "$a" || echo "$b")
  if source_warnings "$work/$tree.log" "$dir"; then
    echo "the package build in $dir gave warnings in our sources"
    exit 1
  fi
done

echo "== reproducible"
(cd "$work/a" && sha256sum ./*.deb) | tee "$work/a.sums"
(cd "$work/other-folder/deeper" && sha256sum ./*.deb) >"$work/b.sums"
diff "$work/a.sums" "$work/b.sums"
for p in cohensf2 cohensf2-batch; do
  [ -s "$(ls "$work"/a/${p}_*_*.deb)" ]
done
gui_deb=$(ls "$work"/a/cohensf2_*_*.deb)
batch_deb=$(ls "$work"/a/cohensf2-batch_*_*.deb)

echo "== lintian"
# lintian leaves a database file (mldbm-*) in its temporary folder; keep it
# in ours.
mkdir "$work/lintian-tmp"
TMPDIR=$work/lintian-tmp lintian --fail-on error,warning "$gui_deb" "$batch_deb"

echo "== hardening-check"
mkdir "$work/x"
dpkg-deb -x "$gui_deb" "$work/x"
dpkg-deb -x "$batch_deb" "$work/x"
for program in "$work/x/usr/bin/cohensf2" "$work/x/usr/bin/cohensf2-batch"; do
  # Its status also counts the checks we do not ask for (stack clash, CFI).
  report=$(hardening-check "$program" || true)
  echo "$report"
  for check in 'Position Independent Executable' 'Stack protected' 'Fortify Source functions' \
               'Read-only relocations' 'Immediate binding'; do
    grep -q "^ $check: yes" <<<"$report" || { echo "hardening-check: '$check' is not yes for $program"; exit 1; }
  done
done

echo "== cohensf2-batch needs no Qt"
batch_depends=$(dpkg-deb -f "$batch_deb" Depends)
echo "Depends: $batch_depends"
if grep -qi 'qt' <<<"$batch_depends"; then exit 1; fi
# Every package its dependencies pull in, recursively.
pulled=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
           --no-replaces --no-enhances $(sed 's/([^)]*)//g; s/,/ /g; s/|/ /g' <<<"$batch_depends") |
         grep -v '^ ' | sort -u)
if grep -i 'qt' <<<"$pulled"; then echo "cohensf2-batch pulls in Qt"; exit 1; fi
dpkg-deb -f "$gui_deb" Depends | grep -q 'libqt6widgets6'

echo "PASS: built twice identically, lint-clean, hardened, no Qt for the batch tool"
