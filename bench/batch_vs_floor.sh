#!/usr/bin/env bash
# cohensf2-batch against the bare C floor (strtold + printf, bench/batch_floor.c)
# in paired rounds, the two runs alternating, CPU time (user + system) each:
#   typical   400,000 texts as people type them ("0,25", two to four decimals)
#   random    up to 200,000 random valid texts (tests/tools/random_texts, kept
#             where the batch tool converts them): every shape the reader knows
#   digits    200,000 valid texts "0,<digits>" of 1 to 405 digits, median 15:
#             what costs the reader most, each digit past the 19th a step in
#             extended precision
# Reports the median of the per-round ratios with their spread, and fails
# above the targets: typical <= 1.5, random and digits <= 1.0.
# Usage: bench/batch_vs_floor.sh [build-dir]     ROUNDS (default 11)
set -euo pipefail
build=${1:-build}
batch=$build/tools/cohensf2-batch
floor=$build/bench/batch_floor
texts=$build/tests/random_texts
rounds=${ROUNDS:-11}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Typical texts: two to four decimals.
awk 'BEGIN { srand(42); for (i = 0; i < 400000; i++) { d = 2 + int(rand() * 3); printf "0,%0" d "d\n", int(rand() * 10^d) } }' \
  > "$work/typical"
# Random texts the tool converts (a result line, not a message).
"$texts" 400000 7 , > "$work/all"
"$batch" --separator , < "$work/all" > "$work/answers" || true
awk 'NR == FNR { text[FNR] = $0; next } /^ f\^2 =/ { print text[FNR] }' "$work/all" "$work/answers" |
  head -n 200000 > "$work/random"
awk 'BEGIN { srand(17); for (i = 0; i < 200000; i++) {
  n = rand() < 0.9 ? 1 + int(rand() * 30) : 31 + int(rand() * 375)
  s = "0,"; for (j = 0; j < n; j++) s = s int(rand() * 10); print s } }' > "$work/digits"

cpu() {  # CPU seconds (user + system, to the microsecond) of one run: "$@" < input
  /usr/bin/python3 -c '
import resource, subprocess, sys
with open(sys.argv[1], "rb") as i:
    subprocess.run(sys.argv[2:], stdin=i, stdout=subprocess.DEVNULL, check=True)
u = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.6f" % (u.ru_utime + u.ru_stime))' "$@"
}

status=0
for case in typical random digits; do
  target=$([ $case = typical ] && echo 1.5 || echo 1.0)
  : > "$work/ratios"
  : > "$work/b"
  : > "$work/f"
  for ((r = 0; r < rounds; r++)); do
    b=$(cpu "$work/$case" "$batch" --separator ,)
    f=$(cpu "$work/$case" "$floor")
    echo "$b" >> "$work/b"
    echo "$f" >> "$work/f"
    echo "$b $f" | awk '{ printf "%.4f\n", ($2 > 0 ? $1 / $2 : 99) }' >> "$work/ratios"
  done
  median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
  ratio=$(median "$work/ratios")
  low=$(sort -g "$work/ratios" | head -n 1)
  high=$(sort -g "$work/ratios" | tail -n 1)
  lines=$(wc -l < "$work/$case")
  printf '%-8s %6d texts: cohensf2-batch %.3f s, C floor %.3f s CPU (medians); ratio %.2f (%.2f-%.2f over %d paired rounds), target <= %s\n' \
    "$case" "$lines" "$(median "$work/b")" "$(median "$work/f")" "$ratio" "$low" "$high" "$rounds" "$target"
  awk -v r="$ratio" -v t="$target" 'BEGIN { exit !(r <= t) }' || { echo "  above the target"; status=1; }
done
exit $status
