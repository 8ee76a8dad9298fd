#!/usr/bin/env bash
# Builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
# Only the program: the tests' libraries are not needed to run it.
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=Release -DCOHENSF2_TESTS=OFF -DCOHENSF2_BENCHMARKS=OFF >/dev/null
cmake --build build-run -j "$(nproc)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
cohensf2 needs a graphical display, and none was found (DISPLAY and
WAYLAND_DISPLAY are both unset). Run this command from a desktop session,
or over ssh -X from one. The program is built: build-run/app/cohensf2
MSG
  exit 1
fi
exec build-run/app/cohensf2
