#!/usr/bin/env bash
# The everyday loop: builds what changed and runs the tests labelled
# "unit" (logic, saving, the batch tool, both windows on Qt's offscreen
# platform) in build-fast/, a Debug build with the stated preconditions
# checked and warnings as errors. The first run installs what is missing
# and builds everything; later runs take well under a minute.
#   scripts/fast.sh                  everything fast
#   scripts/fast.sh -R Save          only tests whose name matches
# The differential tests run COHENSF2_DIFFERENTIAL_OPERATIONS random
# operations (here 20,000; 3,000,000 in scripts/test.sh and the package
# build): set it to change that.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build-fast/CMakeCache.txt ]; then
  scripts/setup.sh test
  cmake -S . -B build-fast -DCMAKE_BUILD_TYPE=Debug -DCOHENSF2_WERROR=ON -DCOHENSF2_BENCHMARKS=OFF
fi
jobs=$(nproc)
cmake --build build-fast -j "$jobs"
export COHENSF2_DIFFERENTIAL_OPERATIONS=${COHENSF2_DIFFERENTIAL_OPERATIONS:-20000}
# The tests get a home of their own, removed afterwards.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home ctest --test-dir build-fast -L unit -j "$jobs" --output-on-failure "$@"
