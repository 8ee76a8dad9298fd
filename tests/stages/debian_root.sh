#!/usr/bin/env bash
# Proves the project on a clean Debian release (13, "trixie", unless told
# otherwise): makes a minimal root from Debian's archive with mmdebstrap,
# copies the source tree in, and there, as a new user's machine would:
#   scripts/setup.sh test, the README's Release build (no warning allowed),
#   the tests that need neither nested roots nor the live system,
#   dpkg-buildpackage twice with lintian (the packaging.deb test),
#   and autopkgtest of the built packages (debian/tests) on that root.
# The root lives in a private mount namespace, with /proc, /dev and /sys
# bound, and is deleted afterwards; nothing is installed on this machine.
# The root's tarball is cached for the day in $COHENSF2_ROOT_CACHE.
# Usage: tests/stages/debian_root.sh SOURCE-DIR [SUITE]
set -euo pipefail
src=$(realpath "$1")
suite=${2:-trixie}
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
  mmdebstrap --variant=apt --mode=root --format=tar --include=ca-certificates "$suite" "$tarball.part" \
    "deb ${mirror%/} $suite main" "deb ${mirror%/} $suite-updates main" >"$cache/mmdebstrap.log" 2>&1 ||
    { tail -n 30 "$cache/mmdebstrap.log"; rm -f "$tarball.part"; exit 1; }
  mv "$tarball.part" "$tarball"
else
  echo "== the clean $suite root of today, from the cache"
fi

root=$(mktemp -d /var/tmp/cohensf2-root.XXXXXX)
trap 'rm -rf --one-file-system "$root"' EXIT
trap 'exit 130' INT   # so that the EXIT trap tidies the root
trap 'exit 143' TERM
tar -C "$root" -xf "$tarball"
source "$(dirname "$0")/../support/copy_tree.sh"
copy_tree "$src" "$root/src"
cp /etc/resolv.conf "$root/etc/resolv.conf"

# A private mount and process namespace: the mounts and every process in
# the root end with it.
unshare --mount --pid --fork --propagation private /bin/bash -euo pipefail -c '
  root=$1
  mount --rbind /dev "$root/dev"
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
  exec chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 TERM=dumb CI=true /bin/bash /src/tests/stages/in_root.sh
' stage "$root"
