#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12, and
# generates the Danish locale the tests use. Does nothing when all is there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev libmpfr-dev libgmp-dev
  qt6-base-dev qt6-qpa-plugins libgl-dev libfontconfig-dev libfreetype-dev libx11-dev libxcb1-dev
  fonts-liberation fonts-dejavu-core fontconfig
  xvfb xauth x11-utils x11-xserver-utils xdotool openbox
  locales bc
  desktop-file-utils appstream dpkg-dev file
  debhelper lintian devscripts fakeroot strace acl time
  at-spi2-core python3-pyatspi dbus-x11 imagemagick
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"
  elif command -v sudo >/dev/null; then sudo -n "$@" || sudo "$@"
  else echo "setup: need root (or sudo) to run: $*" >&2; exit 1
  fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if ! locale -a 2>/dev/null | grep -qi '^da_DK\.utf-\?8$'; then
  echo "setup: generating da_DK.UTF-8"
  as_root sed -i 's/^# *\(da_DK.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^da_DK.UTF-8 UTF-8' /etc/locale.gen || echo 'da_DK.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  as_root locale-gen
fi
