#!/usr/bin/env bash
# Runs ctest in BUILD-DIR with ARGS, then lists each skipped test with the
# reason it gave (its "SKIP: " line, or the line after GoogleTest's
# "Skipped"), which ctest's own summary leaves out. Ends with ctest's status.
# Usage: run_ctest.sh BUILD-DIR [CTEST-ARGS...]
set -uo pipefail
build=$1; shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
(cd "$build" && ctest --output-on-failure "$@") | tee "$out"
status=${PIPESTATUS[0]}
awk '
  FNR == NR {
    if ($0 ~ /^[ \t]+[0-9]+ - .* \(Skipped\)$/) {
      n = $0; sub(/^[ \t]+[0-9]+ - /, "", n); sub(/ \(Skipped\)$/, "", n); skipped[n] = 1
    }
    next
  }
  /^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); reason = ""; next }
  !(name in skipped) { next }
  reason == "" && after_gtest { reason = $0 }
  reason == "" && /^SKIP: / { reason = substr($0, 7) }
  { after_gtest = ($0 ~ /: Skipped$/) }
  /^<end of output>$/ { print "skipped: " name ": " (reason == "" ? "(no reason given)" : reason); delete skipped[name] }
' "$out" "$build/Testing/Temporary/LastTest.log"
exit "$status"
