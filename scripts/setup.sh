#!/usr/bin/env bash
# Installs what the project needs on Debian 12 or 13 (or a derivative of
# either), by package names that exist on both. Does nothing when all is
# there.
#   scripts/setup.sh run           build and start the program
#   scripts/setup.sh test          also build and run the tests in this system
#   scripts/setup.sh test stages   also the other architectures (cross
#                                  compilers, qemu-user) and the clean
#                                  Debian 13 root
set -euo pipefail

run_packages=(
  build-essential cmake pkgconf
  qt6-base-dev qt6-qpa-plugins qt6-wayland qt6-translations-l10n libgl-dev libfontconfig-dev libfreetype-dev libx11-dev libxcb1-dev
  fonts-dejavu-core fonts-liberation fontconfig
)
test_packages=(
  clang libclang-rt-dev
  libgtest-dev libgmock-dev libbenchmark-dev libmpfr-dev libgmp-dev
  xvfb xauth x11-utils x11-xserver-utils xdotool xclip openbox
  locales-all bc
  desktop-file-utils appstream dpkg-dev file
  debhelper lintian devscripts fakeroot strace acl time dosfstools fusefat
  at-spi2-core python3-pyatspi dbus-x11 dbus-daemon imagemagick
  orca speech-dispatcher speech-dispatcher-espeak-ng
  weston xwayland sway
)
stage_packages=(
  qemu-user g++-aarch64-linux-gnu g++-arm-linux-gnueabi g++-arm-linux-gnueabihf
  g++-powerpc64le-linux-gnu g++-riscv64-linux-gnu g++-s390x-linux-gnu g++-i686-linux-gnu
  mmdebstrap
)

packages=("${run_packages[@]}")
for profile in "$@"; do
  case $profile in
    run) ;;
    test) packages+=("${test_packages[@]}") ;;
    stages) packages+=("${stage_packages[@]}") ;;
    *) echo "setup: unknown profile '$profile' (run, test, stages)" >&2; exit 2 ;;
  esac
done

# Only Debian's own release names are known; a derivative says which
# Debian it follows in ID_LIKE and VERSION_CODENAME or DEBIAN_CODENAME.
if [ -r /etc/os-release ]; then
  . /etc/os-release
  case " ${ID:-} ${ID_LIKE:-} " in
    *" debian "*) ;;
    *) echo "setup: this is ${PRETTY_NAME:-an unknown system}, not Debian or a derivative; install the packages named in scripts/setup.sh yourself" >&2; exit 1 ;;
  esac
fi

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"
  elif command -v sudo >/dev/null; then sudo "$@"  # asks only where sudo needs a password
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
  # A font package's own set-up can change a font folder after fontconfig's
  # trigger has cached it (fonts-urw-base35 writes fonts.dir there), and a
  # stale system cache makes every program write one of its own into HOME.
  as_root fc-cache -s
fi
