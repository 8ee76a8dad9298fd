#!/usr/bin/env bash
# Builds everything and runs every test:
#   1. a Release build made with the README's install commands exactly as
#      written, and all its tests (unit, widget, X11, Wayland, screen
#      reader, desktop files, the Debian packages);
#   2. 1,500 saves killed at random moments, on every route (the private
#      backup folder, and a filesystem without O_TMPFILE, included;
#      tests/stages/save_kills.py);
#   3. the logic and the batch tool cross-built for every release
#      architecture of Debian 13 and i386, run under qemu-user, answers
#      compared byte for byte;
#   4. a clean Debian 13 root: set-up, build, tests, packages, lintian,
#      autopkgtest; then, in another, both packages cross-built for arm64
#      (dpkg-buildpackage -a) and the arm64 windows run under qemu-user
#      (tests/stages/debian_root.sh);
#   5. the tests again under AddressSanitizer + UndefinedBehaviorSanitizer;
#   6. differential fuzzing of the conversion and of single extended
#      operations under the sanitizers.
# Run it as root or as a user with sudo; tests that need root (another
# user's files) skip for a user, each saying why.
# COHENSF2_FUZZ_SECONDS (default 60) sets the fuzzing time of each target;
# COHENSF2_ROOT_SUITE (default trixie) the release of the clean root, e.g.
# unstable.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test stages

# Whether the clean root can run here is decided now, once. It needs root:
# as root, or through sudo where sudo asks no password at all (-k sets aside
# a password typed minutes ago, which could run out before the stage). And
# its private mounts need / to be a mount point, which a plain chroot's is not.
root_skip="" as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if sudo -k -n true 2>/dev/null; then as_root=(sudo -n)
  else root_skip="the clean root needs root, and sudo asks for a password here"
  fi
fi
mountpoint -q / || root_skip="the clean root needs / to be a mount point, and it is none here (a plain chroot)"

jobs=$(nproc)
fuzz_seconds=${COHENSF2_FUZZ_SECONDS:-60}
root_suite=${COHENSF2_ROOT_SUITE:-trixie}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
stage() { echo "== $1 (at $(( $(date +%s) - begin )) s)"; }
begin=$(date +%s)

stage "build with the README's install commands"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
{ cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build; } 2>&1 | tee "$log"
# That build leaves warnings as warnings, as users get it; ours fail on them.
if grep -q 'warning:' "$log"; then echo "the Release build gave warnings"; exit 1; fi

# From here on everything runs with a home of its own, which must stay
# empty: nothing a test does may land in the home of whoever runs them.
test_home=$(mktemp -d)
trap 'rm -f "$log"; rm -rf "$test_home"' EXIT
export HOME=$test_home
home_stays_empty() {
  local left
  left=$(find "$test_home" -mindepth 1)
  [ -z "$left" ] || { echo "left in HOME: $left"; exit 1; }
}

stage "tests"
tests/support/run_ctest.sh build -j "$jobs"
home_stays_empty

stage "saves killed at random moments"
python3 tests/stages/save_kills.py build/tools/cohensf2-batch 1500 build/tests/no_tmpfile.so

stage "other architectures under qemu-user"
tests/stages/architectures.sh build

stage "a clean Debian ${root_suite} root, and a cross build for arm64 run under qemu-user"
if [ -n "$root_skip" ]; then echo "SKIP: $root_skip"
else "${as_root[@]}" tests/stages/debian_root.sh . "$root_suite" arm64
fi

stage "ASan + UBSan, then fuzzing"
tests/stages/sanitizers.sh "$fuzz_seconds"
home_stays_empty
stage "all done"
