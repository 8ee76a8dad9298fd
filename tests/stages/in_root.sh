#!/usr/bin/env bash
# Runs inside the clean root that debian_root.sh made: first what a build
# daemon does with the package (its Build-Depends alone, then
# dpkg-buildpackage with its tests), then what a new user of this release
# does, then Debian's own test of the built packages, and last the tests
# under the sanitizers and the fuzzing, as on the host.
set -euo pipefail
cd /src
. /etc/os-release
echo "== in a clean ${PRETTY_NAME}"
export DEBIAN_FRONTEND=noninteractive CMAKE_BUILD_PARALLEL_LEVEL=$(nproc)
start=$(date +%s)

echo "== the packages, as a build daemon makes them: only the Build-Depends, tests on"
apt-get update -q >/dev/null
mkdir -p /debs /tmp/package
cp -a /src/. /tmp/package/cohensf2
dpkg-query -W -f '${Package}\n' | sort >/tmp/packages-before
(cd /tmp/package/cohensf2 && apt-get build-dep -y -q ./ >/tmp/build-dep.log 2>&1) ||
  { tail -n 30 /tmp/build-dep.log; echo "apt-get build-dep failed"; exit 1; }
(cd /tmp/package/cohensf2 && dpkg-buildpackage -us -uc -b >/tmp/package.log 2>&1) ||
  { tail -n 80 /tmp/package.log; echo "dpkg-buildpackage failed with only the Build-Depends"; exit 1; }
grep -q 'tests passed' /tmp/package.log || { echo "dh_auto_test ran no tests"; exit 1; }
cp /tmp/package/*.deb /debs/
echo "dpkg-buildpackage with tests: $(( $(date +%s) - start )) s"
# The build dependencies go again, so that what follows starts from the
# fresh system a new user has.
dpkg-query -W -f '${Package}\n' | sort | comm -13 /tmp/packages-before - >/tmp/packages-added
xargs apt-get purge -y -q </tmp/packages-added >/tmp/purge.log 2>&1 ||
  { tail -n 30 /tmp/purge.log; echo "the build dependencies could not be removed"; exit 1; }

start=$(date +%s)
echo "== scripts/run.sh on the fresh system, with an X server to show the window on"
apt-get install -y -q --no-install-recommends xvfb xauth xdotool >/dev/null
Xvfb :7 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
DISPLAY=:7 scripts/run.sh >/tmp/run.log 2>&1 &
run=$!
for _ in $(seq 1 600); do
  DISPLAY=:7 xdotool search --onlyvisible --name "^Cohen's  f\^2\$" >/dev/null 2>&1 && break
  kill -0 "$run" 2>/dev/null || break
  sleep 1
done
DISPLAY=:7 xdotool search --onlyvisible --name "^Cohen's  f\^2\$" >/dev/null ||
  { tail -n 40 /tmp/run.log; echo "scripts/run.sh did not show the main window"; exit 1; }
kill "$run" "$xvfb"
wait "$run" "$xvfb" 2>/dev/null || true
# The program names the font package its texts need when the face is
# missing; the run profile must have installed it.
if grep 'no font with the metrics' /tmp/run.log; then echo "scripts/run.sh left out the designed face"; exit 1; fi
echo "run.sh: built and showed the main window in $(( $(date +%s) - start )) s"

start=$(date +%s)
scripts/setup.sh test >/tmp/setup.log 2>&1 || { tail -n 40 /tmp/setup.log; exit 1; }
echo "set-up for the tests: $(( $(date +%s) - start )) s"

echo "== the README's Release build"
{ cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build; } >/tmp/build.log 2>&1 ||
  { tail -n 60 /tmp/build.log; exit 1; }
if grep -q 'warning:' /tmp/build.log; then grep -B5 -A5 'warning:' /tmp/build.log | head -n 80; echo "the Release build gave warnings"; exit 1; fi
grep -E '^-- The CXX compiler|Qt6? version|^-- Found Qt' /tmp/build.log || true

echo "== tests"
# Every test of this build but the two package builds, which the host's
# run makes; the packages built above are linted with this release's lintian.
tests/support/run_ctest.sh build -j "$(nproc)" -E '^packaging\.deb$'
mkdir /tmp/lintian-tmp
TMPDIR=/tmp/lintian-tmp lintian --fail-on error,warning /debs/*.deb

echo "== autopkgtest of the built packages"
apt-get install -y -q --no-install-recommends autopkgtest >/dev/null
mkdir -p /tmp/source && cp -a /src/. /tmp/source/ && rm -rf /tmp/source/build
autopkgtest --no-built-binaries /debs/*.deb /tmp/source -- null
echo "clean root stage: tests and packages in $(( $(date +%s) - start )) s"

start=$(date +%s)
tests/stages/sanitizers.sh "${COHENSF2_FUZZ_SECONDS:-60}"
echo "clean root stage: sanitizers and fuzzing in $(( $(date +%s) - start )) s"
