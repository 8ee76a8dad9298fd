#!/usr/bin/env bash
# The tests again under AddressSanitizer + UndefinedBehaviorSanitizer,
# then differential fuzzing of the conversion and of single extended
# operations under the sanitizers, FUZZ-SECONDS for each target. The
# libraries' own leaks are suppressed by name (lsan.supp); ours still fail.
# Usage: tests/stages/sanitizers.sh FUZZ-SECONDS (from the source folder)
set -euo pipefail
fuzz_seconds=$1
echo "== ASan + UBSan"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCOHENSF2_WERROR=ON -DCOHENSF2_SANITIZE=ON \
  -DCOHENSF2_BENCHMARKS=OFF >/dev/null
cmake --build build-asan
# The packages are built once, from the normal build.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/stages/lsan.supp:print_suppressions=0 \
  tests/support/run_ctest.sh build-asan -j "$(nproc)" -E '^packaging\.deb$'

echo "== fuzzing, ${fuzz_seconds}s for each target"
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
