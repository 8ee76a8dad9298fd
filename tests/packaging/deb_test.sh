#!/usr/bin/env bash
# The Debian packages, made the way the README tells users to make them.
#
# Copies the source tree into two folders of different names and depths,
# runs `dpkg-buildpackage -us -uc -b` in each (the second with
# DEB_BUILD_OPTIONS=nocheck), and checks that:
#   - both builds give byte-identical .deb files (reproducible);
#   - lintian reports no error and no warning;
#   - hardening-check says "yes" to everything for every program;
#   - cohensf2-batch depends on no Qt library.
# As root with apt-get, it then installs cohensf2-batch alone, then
# cohensf2, starts the installed program under a private Xvfb, closes it,
# and removes both packages again.
# Usage: deb_test.sh SOURCE-DIR BUILD-DIR X11-CLOSE
set -euo pipefail
src=$(realpath "$1") build=$(realpath "$2") close=$3
for tool in dpkg-buildpackage dpkg-checkbuilddeps lintian hardening-check git; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
installed=()
cleanup() {
  if [ ${#installed[@]} -gt 0 ]; then dpkg -r "${installed[@]}" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The tracked files and new ones not ignored: what a fresh clone would hold.
copy_tree() {
  mkdir -p "$2"
  (cd "$1" && git ls-files -z --cached --others --exclude-standard |
     while IFS= read -r -d '' f; do if [ -e "$f" ]; then printf '%s\0' "$f"; fi; done |
     tar --null -T - -cf -) | tar -xf - -C "$2"
}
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
lintian --fail-on error,warning "$gui_deb" "$batch_deb"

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

if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
  echo "PASS (built, reproducible, lint-clean, hardened); installing skipped: needs root and apt-get"
  exit 0
fi
for p in cohensf2 cohensf2-batch; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    echo "SKIP: a $p package is already installed here; not touching it"
    exit 77
  fi
done

echo "== installing cohensf2-batch alone"
installed+=(cohensf2-batch)
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$batch_deb" >/dev/null
[ ! -e /usr/bin/cohensf2 ]
if ldd /usr/bin/cohensf2-batch | grep -i qt; then exit 1; fi
cmp <(/usr/bin/cohensf2-batch --table) <("$build/tools/cohensf2-batch" --table)

echo "== installing cohensf2"
installed=(cohensf2 cohensf2-batch)
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$gui_deb" >/dev/null
source "$(dirname "$0")/../support/xvfb_session.sh"
trap 'cleanup_xvfb; cleanup' EXIT
/usr/bin/cohensf2 2>/dev/null &
pid=$!
win=$(wait_for_window "^Cohen's  f\^2\$")
echo "installed cohensf2 shows window $win"
"$close" "$win"
wait_for_exit "$pid" 10
[ "$exit_status" = 0 ]
dpkg -r cohensf2 cohensf2-batch >/dev/null
installed=()
echo "PASS: built twice identically, lint-clean, hardened, installed, started, removed"
