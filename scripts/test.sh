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
(cd build && ctest --output-on-failure -j "$jobs")
home_stays_empty

stage "saves killed at random moments"
python3 tests/stages/save_kills.py build/tools/cohensf2-batch 1500 build/tests/no_tmpfile.so

stage "other architectures under qemu-user"
tests/stages/architectures.sh build

stage "a clean Debian ${root_suite} root, and a cross build for arm64 run under qemu-user"
# Making and entering a root needs root: through sudo where it is allowed
# without a question, else the stage is skipped, saying so.
if [ "$(id -u)" -eq 0 ]; then
  tests/stages/debian_root.sh . "$root_suite" arm64
elif sudo -n true 2>/dev/null; then
  sudo -n tests/stages/debian_root.sh . "$root_suite" arm64
else
  echo "SKIP: the clean root needs root, and sudo asks for a password here"
fi

stage "ASan + UBSan"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCOHENSF2_WERROR=ON -DCOHENSF2_SANITIZE=ON \
  -DCOHENSF2_BENCHMARKS=OFF >/dev/null
cmake --build build-asan
# The packages are built once, from the normal build above.
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" -E '^packaging\.deb$')

stage "fuzzing, ${fuzz_seconds}s for each target"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOHENSF2_WERROR=ON \
  -DCOHENSF2_FUZZ=ON -DCOHENSF2_TESTS=OFF -DCOHENSF2_BENCHMARKS=OFF -DCOHENSF2_GUI=OFF >/dev/null
cmake --build build-fuzz --target fuzz_conversion fuzz_extended
for target in conversion extended; do
  corpus=build-fuzz/corpus-$target
  mkdir -p "$corpus"
  [ $target != conversion ] || cp fuzz/seeds/* "$corpus/" 2>/dev/null || true
  build-fuzz/fuzz/fuzz_$target -max_total_time="$fuzz_seconds" -max_len=4096 -print_final_stats=1 \
    "$corpus" 2>&1 | tail -n 15
  echo "fuzzing $target: no mismatch and no sanitizer report in ${fuzz_seconds}s"
done
home_stays_empty
stage "all done"
