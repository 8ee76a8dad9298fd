#!/usr/bin/env bash
# Runs inside a second clean root that debian_root.sh made: cross-builds
# both packages for another architecture the way Debian checks that a
# package cross-builds, then runs that architecture's program itself, with
# that architecture's Qt, under qemu-user on an X server of this machine:
# through the screen reader's interface it computes 0,25, opens the table
# window and saves the table, which must be byte-identical to the table of
# this machine's package (/debs-native); closed, it must end with status 0.
# Usage (in the root): cross_in_root.sh ARCH   (a Debian architecture)
set -euo pipefail
arch=$1
export DEBIAN_FRONTEND=noninteractive CMAKE_BUILD_PARALLEL_LEVEL=$(nproc)
start=$(date +%s)
elapsed() { echo "$(( $(date +%s) - start )) s"; }
quiet() {  # runs a command, showing its output only when it fails
  local log
  log=$(mktemp)
  "$@" >"$log" 2>&1 || { tail -n 60 "$log"; echo "failed: $*"; return 1; }
  rm -f "$log"
}

echo "== cross-building for $arch"
dpkg --add-architecture "$arch"
quiet apt-get update -q
quiet apt-get install -y -q --no-install-recommends "crossbuild-essential-$arch" dpkg-dev
build=/tmp/cross/cohensf2
mkdir -p "$build"
cp -a /src/. "$build/"
cd "$build"
# What a packager tries first, with the test dependencies, must resolve
# too (they are this machine's, not the target's).
quiet apt-get build-dep -s -q -a "$arch" .
# The profiles Debian's cross builds use: nothing that would run the
# target's programs, and no test dependencies.
quiet apt-get build-dep -y -q -a "$arch" -Pcross,nocheck .
source /src/tests/support/source_warnings.sh
log=/tmp/cross/build.log
DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -a "$arch" -Pcross,nocheck -us -uc -b >"$log" 2>&1 ||
  { tail -n 60 "$log"; echo "dpkg-buildpackage -a $arch failed"; exit 1; }
if source_warnings "$log" "$build"; then
  echo "the cross build gave warnings in our sources"
  exit 1
fi
gui_deb=$(ls /tmp/cross/cohensf2_*_"$arch".deb)
batch_deb=$(ls /tmp/cross/cohensf2-batch_*_"$arch".deb)
[ "$(dpkg-deb -f "$gui_deb" Architecture)" = "$arch" ]
dpkg-deb -c "$gui_deb" | grep ' ./usr/bin/cohensf2$' >/dev/null
echo "both packages cross-built for $arch in $(elapsed)"

echo "== installing the $arch packages beside this machine's tools"
quiet apt-get install -y -q --no-install-recommends qemu-user xvfb xauth xdotool x11-utils dbus-x11 at-spi2-core \
  python3-pyatspi qt6-translations-l10n locales "$batch_deb"
# A Danish desktop: a decimal comma, and Qt's own texts in Danish.
sed -i 's/^# *\(da_DK.UTF-8 UTF-8\)/\1/' /etc/locale.gen
quiet locale-gen
# qt6-translations-l10n is Architecture: all without Multi-Arch: foreign,
# so apt cannot let a package of another architecture depend on it, though
# its files serve every architecture. Everything else the package depends
# on is installed by apt; dpkg is told to accept that one dependency.
depends=$(dpkg-deb -f "$gui_deb" Depends | sed 's/, *qt6-translations-l10n\( *([^)]*)\)\?//')
quiet apt-get satisfy -y -q --no-install-recommends -a "$arch" "$depends"
quiet dpkg -i --force-depends "$gui_deb"
[ "$(dpkg-query -W -f '${Architecture}' cohensf2)" = "$arch" ]

echo "== the $arch program under qemu-user, on Xvfb, through AT-SPI"
emulator=qemu-$(dpkg-architecture -a "$arch" -qDEB_HOST_GNU_CPU 2>/dev/null)
# Closing the window as its close button does: WM_DELETE_WINDOW, sent by
# a program built for $arch as well.
"$(dpkg-architecture -a "$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)-gcc" -O2 -o /tmp/cross/x11-close \
  /src/tests/support/x11_close.c -lX11
source /src/tests/support/xvfb_session.sh
export XDG_RUNTIME_DIR=/tmp/cross/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
eval "$(dbus-launch --sh-syntax)"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
LC_ALL=da_DK.UTF-8 "$emulator" /usr/bin/cohensf2 2>/tmp/cross/stderr &
pid=$!
saved=/tmp/cross/saved.txt
LC_ALL=da_DK.UTF-8 /usr/bin/python3 /src/tests/accessibility/wayland_probe.py "$saved" ||
  { cat /tmp/cross/stderr; exit 1; }
dpkg-deb -x "$(ls /debs-native/cohensf2-batch_*.deb)" /tmp/cross/native
/tmp/cross/native/usr/bin/cohensf2-batch --table >/tmp/cross/native.txt
cmp "$saved" /tmp/cross/native.txt
"$emulator" /usr/bin/cohensf2-batch --table | cmp - /tmp/cross/native.txt
echo "the $arch program saved the table byte-identical to this machine's package"
table=$(wait_for_window '^Tabel$')
"$emulator" /tmp/cross/x11-close "$table"
sleep 0.5
"$emulator" /tmp/cross/x11-close "$(wait_for_window "^Cohen's  f\^2\$")"
wait_for_exit "$pid" 30
end_processes "$DBUS_SESSION_BUS_PID"
cleanup_xvfb
echo "exit status after closing both windows: $exit_status"
[ "$exit_status" = 0 ] || { cat /tmp/cross/stderr; exit 1; }
echo "cross stage for $arch: built, installed and run in $(elapsed)"
