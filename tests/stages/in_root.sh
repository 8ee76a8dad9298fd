#!/usr/bin/env bash
# Runs inside the clean root that debian_root.sh made: what a new user of
# this release does, then Debian's own test of the built packages.
set -euo pipefail
cd /src
. /etc/os-release
echo "== in a clean ${PRETTY_NAME}"
export DEBIAN_FRONTEND=noninteractive CMAKE_BUILD_PARALLEL_LEVEL=$(nproc)
start=$(date +%s)
scripts/setup.sh test >/tmp/setup.log 2>&1 || { tail -n 40 /tmp/setup.log; exit 1; }
echo "set-up: $(( $(date +%s) - start )) s"

echo "== the README's Release build"
{ cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build; } >/tmp/build.log 2>&1 ||
  { tail -n 60 /tmp/build.log; exit 1; }
if grep -q 'warning:' /tmp/build.log; then grep -B5 -A5 'warning:' /tmp/build.log | head -n 80; echo "the Release build gave warnings"; exit 1; fi
grep -E '^-- The CXX compiler|Qt6? version|^-- Found Qt' /tmp/build.log || true

echo "== tests"
# Every test of this build: here, as root in a root of our own, the
# package test may build and lint, and the .debs it made go to autopkgtest.
mkdir -p /tmp/debs
(cd build && COHENSF2_DEB_OUT=/tmp/debs ctest --output-on-failure -j "$(nproc)")

echo "== autopkgtest of the built packages"
apt-get install -y -q --no-install-recommends autopkgtest >/dev/null
mkdir -p /tmp/source && cp -a /src/. /tmp/source/ && rm -rf /tmp/source/build
autopkgtest --no-built-binaries /tmp/debs/*.deb /tmp/source -- null
echo "clean root stage: $(( $(date +%s) - start )) s"
