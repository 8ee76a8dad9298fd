#!/usr/bin/env bash
# Builds everything and runs every test: a Release build made with the
# README's install commands exactly as written, the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer, and a minute of
# differential fuzzing of the conversion under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
fuzz_seconds=${COHENSF2_FUZZ_SECONDS:-60}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs

echo "== build with the README's install commands"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
{ cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build; } 2>&1 | tee "$log"
# That build leaves warnings as warnings, as users get it; ours fail on them.
if grep -q 'warning:' "$log"; then echo "the Release build gave warnings"; exit 1; fi

echo "== tests"
(cd build && ctest --output-on-failure -j "$jobs")

echo "== ASan + UBSan"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCOHENSF2_WERROR=ON -DCOHENSF2_SANITIZE=ON \
  -DCOHENSF2_BENCHMARKS=OFF >/dev/null
cmake --build build-asan
# The packages are built and installed once, from the normal build above.
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" -E '^packaging\.deb$')

echo "== fuzzing the conversion for ${fuzz_seconds}s"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOHENSF2_WERROR=ON \
  -DCOHENSF2_FUZZ=ON -DCOHENSF2_TESTS=OFF -DCOHENSF2_BENCHMARKS=OFF -DCOHENSF2_GUI=OFF >/dev/null
cmake --build build-fuzz --target fuzz_conversion
mkdir -p build-fuzz/corpus
cp fuzz/seeds/* build-fuzz/corpus/ 2>/dev/null || true
build-fuzz/fuzz/fuzz_conversion -max_total_time="$fuzz_seconds" -max_len=4096 -print_final_stats=1 \
  build-fuzz/corpus 2>&1 | tail -n 15
echo "fuzzing: no mismatch and no sanitizer report in ${fuzz_seconds}s"
