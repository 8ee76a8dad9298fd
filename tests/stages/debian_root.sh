#!/usr/bin/env bash
# Proves the project on a clean Debian release (13, "trixie", unless told
# otherwise): makes a minimal root from Debian's archive with mmdebstrap,
# copies the source tree in, and there, as a new user's machine would:
#   scripts/setup.sh test, the README's Release build (no warning allowed),
#   the tests that need neither nested roots nor the live system,
#   dpkg-buildpackage twice with lintian (the packaging.deb test),
#   autopkgtest of the built packages (debian/tests) on that root, and the
#   tests under the sanitizers with the fuzzing (tests/stages/sanitizers.sh).
# Then, in a second clean root, both packages cross-built for CROSS-ARCH
# (arm64 unless told otherwise; "" for none) and that architecture's
# program run under qemu-user (tests/stages/cross_in_root.sh).
# The roots are deleted afterwards; nothing is installed on this machine.
# The root's tarball is cached for the day in $COHENSF2_ROOT_CACHE.
# Usage: tests/stages/debian_root.sh SOURCE-DIR [SUITE [CROSS-ARCH]]
set -euo pipefail
src=$(realpath "$1")
suite=${2:-trixie}
cross_arch=${3-arm64}
[ "$(id -u)" -eq 0 ] || { echo "SKIP: making and entering a root needs root"; exit 77; }
for tool in mmdebstrap unshare chroot; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

cache=${COHENSF2_ROOT_CACHE:-/var/tmp/cohensf2-roots}
mkdir -p "$cache"
chmod 700 "$cache"
tarball=$cache/$suite-$(date -u +%Y%m%d).tar
if [ ! -s "$tarball" ]; then
  find "$cache" -maxdepth 1 -name "$suite-*.tar*" -delete  # an older day's
  # The archive this machine's own apt uses (not its security archive).
  mirror=${COHENSF2_DEBIAN_MIRROR:-$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' 2>/dev/null |
    grep -v -e security -e '^file:' | head -1 || true)}
  [ -n "$mirror" ] || { echo "no Debian archive found in apt's sources; set COHENSF2_DEBIAN_MIRROR"; exit 1; }
  echo "== making a clean $suite root from ${mirror%/}"
  sources=("deb ${mirror%/} $suite main")
  options=()
  case $suite in
    unstable|sid|experimental)
      # No -updates suite; and a Release file that says how long it is
      # valid (unstable's: a week) may be read past that date, as from a
      # snapshot or a mirror that has stopped. The option stays in the root.
      options=(--aptopt='Acquire::Check-Valid-Until "false"') ;;
    *) sources+=("deb ${mirror%/} $suite-updates main") ;;
  esac
  mmdebstrap --variant=apt --mode=root --format=tar --include=ca-certificates "${options[@]}" \
    "$suite" "$tarball.part" "${sources[@]}" >"$cache/mmdebstrap.log" 2>&1 ||
    { tail -n 30 "$cache/mmdebstrap.log"; rm -f "$tarball.part"; exit 1; }
  mv "$tarball.part" "$tarball"
else
  echo "== the clean $suite root of today, from the cache"
fi

# Each root lives in a private mount and process namespace, with /proc,
# /dev and /sys bound: its mounts and every process in it end with it.
roots=()
trap 'for r in "${roots[@]}"; do rm -rf --one-file-system "$r"; done' EXIT
trap 'exit 130' INT   # so that the EXIT trap tidies the roots
trap 'exit 143' TERM
new_root() {
  root=$(mktemp -d /var/tmp/cohensf2-root.XXXXXX)
  roots+=("$root")
  tar -C "$root" -xf "$tarball"
  copy_tree "$src" "$root/src"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
}
in_root() {  # ROOT SCRIPT [ARGS...]: runs /src/tests/stages/SCRIPT in ROOT
  unshare --mount --pid --fork --propagation private /bin/bash -euo pipefail -c '
    root=$1; shift
    mount --rbind /dev "$root/dev"
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    exec chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      HOME=/root LANG=C.UTF-8 TERM=dumb CI=true COHENSF2_FUZZ_SECONDS="${COHENSF2_FUZZ_SECONDS:-60}" /bin/bash "/src/tests/stages/$1" "${@:2}"
  ' stage "$@"
}
source "$(dirname "$0")/../support/copy_tree.sh"

new_root
native_root=$root
in_root "$native_root" in_root.sh

if [ -n "$cross_arch" ]; then
  new_root
  mkdir "$root/debs-native"
  cp "$native_root"/debs/*.deb "$root/debs-native/"
  rm -rf --one-file-system "$native_root"
  in_root "$root" cross_in_root.sh "$cross_arch"
fi
