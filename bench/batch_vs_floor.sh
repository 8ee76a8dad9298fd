#!/usr/bin/env bash
# cohensf2-batch against the bare C floor on 400,000 typical texts, the two
# runs alternating in one session. Target: batch <= 1.5 x floor.
# Usage: bench/batch_vs_floor.sh [build-dir]
set -euo pipefail
build=${1:-build}
batch=$build/tools/cohensf2-batch
floor=$build/bench/batch_floor
rounds=${ROUNDS:-7}
input=$(mktemp)
trap 'rm -f "$input"' EXIT
# Typical texts: two to four decimals, as people type them.
awk 'BEGIN { srand(42); for (i = 0; i < 400000; i++) { d = 2 + int(rand() * 3); printf "0,%0" d "d\n", int(rand() * 10^d) } }' > "$input"

now() { date +%s.%N; }
best_batch=999 best_floor=999
for ((r = 0; r < rounds; r++)); do
  t0=$(now); "$batch" --separator , < "$input" > /dev/null; t1=$(now)
  "$floor" < "$input" > /dev/null; t2=$(now)
  b=$(echo "$t1 - $t0" | bc -l); f=$(echo "$t2 - $t1" | bc -l)
  best_batch=$(echo "if ($b < $best_batch) $b else $best_batch" | bc -l)
  best_floor=$(echo "if ($f < $best_floor) $f else $best_floor" | bc -l)
done
ratio=$(echo "$best_batch / $best_floor" | bc -l)
printf 'cohensf2-batch: %.3f s   C floor: %.3f s   ratio: %.2f (target <= 1.50, best of %d alternating rounds)\n' \
  "$best_batch" "$best_floor" "$ratio" "$rounds"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.5) }'
