#!/usr/bin/env bash
# cohensf2 against two yardsticks, each started by bench/startup_probe under
# one private Xvfb and session bus, in paired rounds (the three programs
# back to back, in turn first), in four conditions: without and with a
# window manager (openbox), on a quiet machine and with every core busy.
#   bare  a bare Qt 6 program showing one empty window (bare_qt_window)
#   like  a bare Qt 6 window with the kinds of widgets the main window
#         shows, and a hidden second window (like_qt_window)
# For each condition: the median of the per-round ratios, with their
# spread, of the time from start to the window's last pixel change (fully
# drawn, as the user sees it) and to its mapping; and of the proportional
# memory (PSS) once idle. Targets, in every condition: fully drawn <= 1.0x
# both yardsticks; mapped and PSS <= 1.0x the like window. The empty window
# maps before it has made anything to show, so its mapping is shown for
# information only.
# Usage: bench/startup_vs_bare_qt.sh [build-dir]   ROUNDS (default 15),
#   CONDITIONS (default "quiet busy wm-quiet wm-busy")
set -euo pipefail
build=$(realpath "${1:-build}")
rounds=${ROUNDS:-15}
conditions=${CONDITIONS:-"quiet busy wm-quiet wm-busy"}
source "$(dirname "$0")/../tests/support/xvfb_session.sh"
probe=$build/bench/startup_probe
programs=("$build/app/cohensf2" "$build/bench/bare_qt_window" "$build/bench/like_qt_window")
names=(app bare like)
runs=$(mktemp -d)
busy_pids=() wm_pid=""
stop_load() {
  for p in "${busy_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  busy_pids=()
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; wait "$wm_pid" 2>/dev/null || true; wm_pid=""; fi
}
trap 'stop_load; cleanup_xvfb; [ -z "$bus_pid" ] || kill "$bus_pid" 2>/dev/null; rm -rf "$runs"' EXIT
# The session bus writes into the runtime folder; it goes with the run.
[ -n "${XDG_RUNTIME_DIR:-}" ] || { export XDG_RUNTIME_DIR=$runs/runtime; mkdir -m 700 "$XDG_RUNTIME_DIR"; }
# Whatever a stopped run leaves in TMPDIR stays in this run's own folder.
export TMPDIR=$runs
# A desktop session has a session bus. Without one, libdbus runs
# `dbus-launch --autolaunch` (a fork and an exec, and a bus daemon when
# none answers) at a program's first bus call, which Qt's accessibility
# makes while the first window is built, and the window waits for it: a
# wait of tens of milliseconds that no user's start has.
bus_pid=""
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  { read -r DBUS_SESSION_BUS_ADDRESS; read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  export DBUS_SESSION_BUS_ADDRESS
fi

status=0
for condition in $conditions; do
  case $condition in
    wm-*) openbox --sm-disable >/dev/null 2>&1 & wm_pid=$!
          for _ in $(seq 1 100); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
            sleep 0.1
          done ;;
  esac
  case $condition in
    *busy) for ((c = 0; c < $(nproc); c++)); do sh -c 'while :; do :; done' & busy_pids+=($!); done ;;
  esac
  for i in 0 1 2; do : >"$runs/${names[$i]}"; "$probe" "${programs[$i]}" >/dev/null; done  # warm caches
  for ((r = 0; r < rounds; r++)); do
    for k in 0 1 2; do
      i=$(( (r + k) % 3 ))
      "$probe" "${programs[$i]}" >>"$runs/${names[$i]}"
    done
  done
  stop_load
  paste -d' ' "$runs/app" "$runs/bare" "$runs/like" | awk -v c="$condition" -v n="$rounds" '
    function sort(v, k,   i, j, t) { for (i = 2; i <= k; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t } }
    function median(v, k) { sort(v, k); return (k % 2) ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2 }
    function show(what, v, k, target,   m) {
      m = median(v, k)
      printf "  %-26s %.3f (%.3f-%.3f)%s\n", what, m, v[1], v[k], m <= target ? "" : "  above " target
      if (m > target) missed = 1
    }
    # fields: app drawn rss mapped pss | bare ... | like ...
    { db[NR] = $1 / $5; dl[NR] = $1 / $9; mb[NR] = $3 / $7; ml[NR] = $3 / $11; pl[NR] = $4 / $12; pb[NR] = $4 / $8
      ad[NR] = $1; bd[NR] = $5; ld[NR] = $9; ap[NR] = $4; lp[NR] = $12; bp[NR] = $8 }
    END {
      printf "%s, %d paired rounds: medians drawn %.1f / %.1f / %.1f ms, PSS %d / %d / %d kB (cohensf2 / bare / like)\n",
        c, n, median(ad, NR), median(bd, NR), median(ld, NR), median(ap, NR), median(bp, NR), median(lp, NR)
      show("drawn vs bare", db, NR, 1.0); show("drawn vs like", dl, NR, 1.0)
      show("mapped vs like", ml, NR, 1.0); show("mapped vs bare (information)", mb, NR, 99)
      show("PSS vs like", pl, NR, 1.0); show("PSS vs bare (information)", pb, NR, 99)
      exit missed }' || status=1
done
exit $status
