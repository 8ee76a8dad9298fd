#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, the same tests
# under AddressSanitizer + UndefinedBehaviorSanitizer, and a minute of
# differential fuzzing of the conversion under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
fuzz_seconds=${COHENSF2_FUZZ_SECONDS:-60}

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

echo "== ASan + UBSan"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCOHENSF2_SANITIZE=ON -DCOHENSF2_BENCHMARKS=OFF >/dev/null
cmake --build build-asan -j "$jobs"
# The package is built and installed once, from the normal build above.
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" -E '^packaging\.deb$')

echo "== fuzzing the conversion for ${fuzz_seconds}s"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOHENSF2_FUZZ=ON \
  -DCOHENSF2_TESTS=OFF -DCOHENSF2_BENCHMARKS=OFF -DCOHENSF2_GUI=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_conversion
mkdir -p build-fuzz/corpus
cp fuzz/seeds/* build-fuzz/corpus/ 2>/dev/null || true
build-fuzz/fuzz/fuzz_conversion -max_total_time="$fuzz_seconds" -max_len=4096 -print_final_stats=1 \
  build-fuzz/corpus 2>&1 | tail -n 15
echo "fuzzing: no mismatch and no sanitizer report in ${fuzz_seconds}s"
