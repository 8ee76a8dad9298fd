#!/usr/bin/env bash
# cohensf2 against a bare Qt 6 program that shows one empty window, side by
# side under one private Xvfb, alternating: the time from start to the main
# window being mapped, and resident memory once idle. Target: each <= 1.15x.
# Usage: bench/startup_vs_bare_qt.sh [build-dir]
set -euo pipefail
build=$(realpath "${1:-build}")
rounds=${ROUNDS:-15}
source "$(dirname "$0")/../tests/support/xvfb_session.sh"
probe=$build/bench/startup_probe
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
minimum() { sort -n | head -1; }
runs=$(mktemp -d)
trap 'cleanup_xvfb; rm -rf "$runs"' EXIT
: >"$runs/app"; : >"$runs/bare"
# One warm-up each, so that both start from a warm page cache.
"$probe" "$build/app/cohensf2" >/dev/null; "$probe" "$build/bench/bare_qt_window" >/dev/null
for ((r = 0; r < rounds; r++)); do
  "$probe" "$build/app/cohensf2" >>"$runs/app"
  "$probe" "$build/bench/bare_qt_window" >>"$runs/bare"
done
app_ms=$(cut -d' ' -f1 "$runs/app" | median); bare_ms=$(cut -d' ' -f1 "$runs/bare" | median)
app_min=$(cut -d' ' -f1 "$runs/app" | minimum); bare_min=$(cut -d' ' -f1 "$runs/bare" | minimum)
app_kb=$(cut -d' ' -f2 "$runs/app" | median); bare_kb=$(cut -d' ' -f2 "$runs/bare" | median)
# Wall-clock start-up on two shared cores is noisy; the best run of each is
# the steadiest comparison, the median is shown beside it.
awk -v a="$app_ms" -v b="$bare_ms" -v am="$app_min" -v bm="$bare_min" -v ak="$app_kb" -v bk="$bare_kb" -v n="$rounds" 'BEGIN {
  printf "start to mapped window, best: cohensf2 %.1f ms, bare Qt %.1f ms, ratio %.2f (target <= 1.15)\n", am, bm, am / bm
  printf "start to mapped window, median: cohensf2 %.1f ms, bare Qt %.1f ms, ratio %.2f\n", a, b, a / b
  printf "resident memory idle, median: cohensf2 %d kB, bare Qt %d kB, ratio %.3f (target <= 1.15)\n", ak, bk, ak / bk
  printf "%d alternating runs each\n", n
  exit !((am / bm) <= 1.15 && (ak / bk) <= 1.15) }'
