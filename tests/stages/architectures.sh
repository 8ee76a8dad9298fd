#!/usr/bin/env bash
# Cross-builds the logic library, its tests and cohensf2-batch for other
# architectures with Debian's cross compilers, runs the tests under
# qemu-user, and checks that the batch tool's answers to a large set of
# random texts, and its --table bytes, are identical to this machine's.
# With this machine (amd64), the default list is every release architecture
# of Debian 13 (arm64, armel, armhf, ppc64el, riscv64, s390x) plus i386.
# Usage: tests/stages/architectures.sh HOST_BUILD_DIR [TRIPLET...]
set -euo pipefail
cd "$(dirname "$0")/../.."
host_build=$(realpath "$1"); shift
triplets=("$@")
[ ${#triplets[@]} -gt 0 ] || triplets=(aarch64-linux-gnu arm-linux-gnueabi arm-linux-gnueabihf
  powerpc64le-linux-gnu riscv64-linux-gnu s390x-linux-gnu i686-linux-gnu)
texts=${COHENSF2_CROSS_TEXTS:-200000}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$host_build/tests/random_texts" "$texts" 20261215 , > "$work/comma.txt"
"$host_build/tests/random_texts" "$texts" 42 . > "$work/point.txt"
host_batch=$host_build/tools/cohensf2-batch
expected() {  # the host's answers; exit status 1 just means some texts failed
  "$host_batch" --separator "$1" < "$2" > "$3" || [ $? -eq 1 ]
}
expected , "$work/comma.txt" "$work/comma.host"
expected . "$work/point.txt" "$work/point.host"
"$host_batch" --table > "$work/table.host"

for triplet in "${triplets[@]}"; do
  start=$(date +%s)
  build=build-cross/$triplet
  emulator=("$(sed -n 's/^set(CMAKE_CROSSCOMPILING_EMULATOR \(.*\))$/\1/p' "cmake/toolchains/$triplet.cmake")")
  echo "== $triplet: build"
  log=$work/build.log
  { cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$triplet.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DCOHENSF2_WERROR=ON -DCOHENSF2_GUI=OFF >/dev/null &&
    cmake --build "$build" --target logic_tests cohensf2-batch; } > "$log" 2>&1 ||
    { cat "$log"; echo "$triplet: build failed"; exit 1; }
  file -b "$build/tools/cohensf2-batch" | cut -d, -f1-2

  echo "== $triplet: logic tests under ${emulator[0]}"
  (cd "$build" && ctest --output-on-failure)
  # The tests of the floating-point environment skip, saying why, where
  # the emulator keeps no such state.
  "${emulator[@]}" "$build/tests/logic_tests" --gtest_filter='FloatingPointState.*' |
    grep -B1 '^\[  SKIPPED \] FloatingPointState\.[A-Za-z]* (' | grep -v -e '^\[' -e '^--' || true

  echo "== $triplet: batch answers against this machine's"
  for sep in comma point; do
    c=$([ $sep = comma ] && echo , || echo .)
    "${emulator[@]}" "$build/tools/cohensf2-batch" --separator "$c" < "$work/$sep.txt" > "$work/$sep.out" ||
      [ $? -eq 1 ]
    cmp "$work/$sep.host" "$work/$sep.out" ||
      { diff "$work/$sep.host" "$work/$sep.out" | head; echo "$triplet: answers differ"; exit 1; }
  done
  "${emulator[@]}" "$build/tools/cohensf2-batch" --table > "$work/table.out"
  cmp "$work/table.host" "$work/table.out"
  echo "$triplet: $((2 * texts)) answers and the table identical to the host's ($(( $(date +%s) - start )) s)"
done
