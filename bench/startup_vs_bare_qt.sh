#!/usr/bin/env bash
# cohensf2 against a bare Qt 6 program that shows one empty window, side by
# side under one private Xvfb, alternating: the time from start to the main
# window's last pixel change (fully drawn, as the user sees it; target
# <= 1.0x), and resident memory once idle (target <= 1.15x).
# Usage: bench/startup_vs_bare_qt.sh [build-dir]
set -euo pipefail
build=$(realpath "${1:-build}")
rounds=${ROUNDS:-40}
source "$(dirname "$0")/../tests/support/xvfb_session.sh"
probe=$build/bench/startup_probe
runs=$(mktemp -d)
trap 'cleanup_xvfb; rm -rf "$runs"' EXIT
# The session bus writes into the runtime folder; it goes with the run.
[ -n "${XDG_RUNTIME_DIR:-}" ] || { export XDG_RUNTIME_DIR=$runs/runtime; mkdir -m 700 "$XDG_RUNTIME_DIR"; }
# Whatever a stopped run leaves in TMPDIR stays in this run's own folder.
export TMPDIR=$runs
: >"$runs/app"; : >"$runs/bare"
# One warm-up each, so that both start from a warm page cache.
"$probe" "$build/app/cohensf2" >/dev/null; "$probe" "$build/bench/bare_qt_window" >/dev/null
for ((r = 0; r < rounds; r++)); do
  "$probe" "$build/app/cohensf2" >>"$runs/app"
  "$probe" "$build/bench/bare_qt_window" >>"$runs/bare"
done
# Wall-clock start-up on two shared cores is noisy and drifts with whatever
# else the machine does. Each round pairs the two programs back to back, so
# the median of the per-round ratios is the judged figure; the medians and
# best runs of each program are shown beside it.
paste -d' ' "$runs/app" "$runs/bare" | awk -v n="$rounds" '
  function median(v, k,   i, j, t) {
    for (i = 2; i <= k; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return (k % 2) ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2
  }
  { am[NR] = $1; ak[NR] = $2; bm[NR] = $3; bk[NR] = $4; r[NR] = $1 / $3
    amin = (NR == 1 || $1 < amin) ? $1 : amin; bmin = (NR == 1 || $3 < bmin) ? $3 : bmin }
  END {
    ratio = median(r, NR); a = median(am, NR); b = median(bm, NR); ka = median(ak, NR); kb = median(bk, NR)
    printf "start to fully drawn window: median of paired ratios %.2f (target <= 1.00)\n", ratio
    printf "  medians: cohensf2 %.1f ms, bare Qt %.1f ms; best: %.1f ms, %.1f ms\n", a, b, amin, bmin
    printf "resident memory idle, median: cohensf2 %d kB, bare Qt %d kB, ratio %.3f (target <= 1.15)\n", ka, kb, ka / kb
    printf "%d alternating rounds\n", n
    exit !(ratio <= 1.00 && ka / kb <= 1.15) }'
