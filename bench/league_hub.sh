#!/usr/bin/env bash
# The hub's `league run` over 1,000 boards of 10,000 players each, as the
# sysop's tool runs it: 999 arrived snapshots checked and taken, merged, and
# the signed standings put into 999 outboxes; then a second run with nothing
# new. Prints each run's elapsed time and the process's peak memory, and the
# bytes of the standings a member receives. The snapshots are of the month
# of bench/league_bench.cpp's clock (December 2026), so both runs' clock is
# set to that moment with faketime: on any other month's clock the hub would
# take only its own players.
#   bench/league_hub.sh [build directory with -DFM_BENCH=ON]
# Fails when a member would receive 100 KB or more, when the hub took fewer
# than all 999 snapshots or did not publish, or above the goals below.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath "${1:-$here/build-bench}")"
boards=1000
goal_seconds=20 goal_mb=256 quiet_seconds=0.5 quiet_mb=32 member_bytes=$((100 * 1024))
# libfaketime's preload itself rather than the faketime wrapper, whose
# semaphore races with another wrapper's ("sem_open: File exists").
# The build's own (tests/CMakeLists.txt finds the one of the machine it builds for).
faketime_library="$(sed -n 's/^FM_FAKETIME_LIBRARY:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)"
[ -n "$faketime_library" ] || { echo "needs libfaketime (scripts/install-deps.sh)" >&2; exit 2; }
work="$(mktemp -d)"; [ -z "${FM_BENCH_KEEP:-}" ] || echo "work in $work"
trap '[ -n "${FM_BENCH_KEEP:-}" ] || rm -rf "$work"' EXIT
"$build/bench/league_bench" --prepare "$work"
rm -rf "$work/arrivals"
# The sysop's tool at the snapshots' moment.
admin=(env LD_PRELOAD="$faketime_library" FAKETIME="@2026-12-25 12:00:00" "$build/flintmarlin-admin" -C "$work")
run() {  # run NAME: one `league run`, its time and peak memory into $work/NAME.time
  local status=0
  /usr/bin/time -f "%e %M %U %S" -o "$work/$1.time" "${admin[@]}" league run >"$work/$1.log" 2>&1 || status=$?
  [ "$status" = 0 ] || { echo "league run ($1) failed with $status:" >&2; tail -5 "$work/$1.log" >&2; exit 1; }
  ! grep -q 'LD_PRELOAD' "$work/$1.log" || { echo "the clock could not be set:" >&2; grep LD_PRELOAD "$work/$1.log" >&2; exit 1; }
}
run full
received="$(find "$work/out/B1" -name '*.LGT' -printf '%s\n' | head -1)"
run quiet
read -r seconds kilobytes user system < "$work/full.time"
read -r quiet_s quiet_kb quiet_user quiet_system < "$work/quiet.time"
echo "hub league run over $boards boards x 10,000 players: ${seconds} s ($user s user, $system s system), $((kilobytes / 1024)) MB peak"
echo "hub league run with nothing new: ${quiet_s} s ($quiet_user s user, $quiet_system s system), $((quiet_kb / 1024)) MB peak"
echo "standings a member receives: ${received:-0} bytes"
failed=0
taken="$(grep -c '^Taken: ' "$work/full.log" || true)"
[ "$taken" = $((boards - 1)) ] || { echo "the hub took $taken of the $((boards - 1)) snapshots" >&2; failed=1; }
grep -q '^Published new standings' "$work/full.log" || { echo "the hub did not publish" >&2; failed=1; }
# Every board's players are in the standings: not only the hub's own.
counted="$("${admin[@]}" league status --json | python3 -c 'import json,sys; print(sum(1 for b in json.load(sys.stdin)["boards"] if b["players"] == 10000))')"
[ "$counted" = "$boards" ] || { echo "the standings hold the players of $counted of the $boards boards" >&2; failed=1; }
awk -v s="$seconds" -v k="$kilobytes" -v gs="$goal_seconds" -v gm="$goal_mb" 'BEGIN { exit !(s < gs && k < gm * 1024) }' ||
  { echo "over the goal of the full run ($goal_seconds s, $goal_mb MB)" >&2; failed=1; }
awk -v s="$quiet_s" -v k="$quiet_kb" -v gs="$quiet_seconds" -v gm="$quiet_mb" 'BEGIN { exit !(s < gs && k < gm * 1024) }' ||
  { echo "over the goal of the run with nothing new ($quiet_seconds s, $quiet_mb MB)" >&2; failed=1; }
[ "${received:-0}" -gt 0 ] && [ "$received" -lt "$member_bytes" ] ||
  { echo "a member receives ${received:-no} bytes; the goal is under $member_bytes" >&2; failed=1; }
exit "$failed"
