#!/usr/bin/env bash
# Peak memory of cohensf2-batch answering one very long line, against the
# line's size. Target: at most about twice the line.
# Usage: bench/batch_memory.sh [BATCH-EXE] [MEGABYTES]
set -euo pipefail
exe=${1:-build/tools/cohensf2-batch}
mb=${2:-100}
line=$(mktemp)
trap 'rm -f "$line"' EXIT
for fill in 7 x; do
  # "7"s read as one huge number (a short answer); "x"s come back quoted.
  head -c $((mb << 20)) /dev/zero | tr '\0' "$fill" >"$line"
  echo >>"$line"
  peak_kb=$(/usr/bin/time -f '%M' "$exe" --separator . <"$line" 2>&1 >/dev/null | tail -n 1 || true)
  echo "line of ${mb} MiB of '$fill': peak RSS $((peak_kb / 1024)) MiB = $(bc <<<"scale=2; $peak_kb / ($mb * 1024)")x the line"
done
