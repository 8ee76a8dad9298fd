#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine, starts the
# installed program under a private Xvfb and checks that its window comes
# up, runs the installed cohensf2-batch, and removes the package again.
# Needs root (CI runs as root); skipped otherwise.
# Usage: deb_test.sh BUILD-DIR X11-CLOSE
set -euo pipefail
build=$(realpath "$1") close=$2
if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
  echo "SKIP: installing a package needs root and apt-get"
  exit 77
fi
if dpkg-query -W -f='${Status}' cohensf2 2>/dev/null | grep -q 'install ok installed'; then
  echo "SKIP: a cohensf2 package is already installed here; not touching it"
  exit 77
fi
source "$(dirname "$0")/../support/xvfb_session.sh"
trap 'cleanup_xvfb; dpkg -r cohensf2 >/dev/null 2>&1 || true' EXIT

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/cohensf2_*_*.deb | head -1)
dpkg-deb -f "$deb" Depends | tee /dev/stderr | grep -q 'libqt6widgets6'
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >/dev/null
[ -x /usr/bin/cohensf2 ] && [ -x /usr/bin/cohensf2-batch ]
[ "$(/usr/bin/cohensf2-batch --table | wc -c)" = 916 ]
cmp <(/usr/bin/cohensf2-batch --table) <("$build/tools/cohensf2-batch" --table)

/usr/bin/cohensf2 2>/dev/null &
pid=$!
win=$(wait_for_window "^Cohen's  f\^2\$")
echo "installed cohensf2 shows window $win"
"$close" "$win"
wait_for_exit "$pid" 10
[ "$exit_status" = 0 ]
dpkg -r cohensf2 >/dev/null
echo "PASS: package built, installed, started, removed"
