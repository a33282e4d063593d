#!/usr/bin/env bash
# The hub's `league run` over 250 boards of 1,000 players each, as the
# sysop's tool runs it: 250 arrived snapshots checked and taken, merged,
# and the signed standings put into 249 outboxes. Prints the elapsed time
# and the process's peak memory; fails above 1 s or 64 MB. The snapshots
# are of December 2026 (bench/league_bench.cpp), so the run's clock is set
# to their moment: on any other month's clock the hub would take only its
# own players.
#   bench/league_hub.sh [build directory with -DFM_BENCH=ON]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath "${1:-$here/build-bench}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bench/league_bench" --prepare "$work"
command -v faketime >/dev/null || { echo "needs faketime (scripts/install-deps.sh)" >&2; exit 2; }
/usr/bin/time -f "%e %M" -o "$work/time" faketime -f "@2026-12-25 12:00:00" \
  "$build/flintmarlin-admin" -C "$work" league run >"$work/run.log"
taken="$(grep -c '^Taken: ' "$work/run.log" || true)"
[ "$taken" = 249 ] || { echo "the hub took $taken of the 249 snapshots" >&2; exit 1; }
read -r seconds kilobytes < "$work/time"
echo "hub league run over 250 boards x 1,000 players: ${seconds} s, $((kilobytes / 1024)) MB peak"
awk -v s="$seconds" -v k="$kilobytes" 'BEGIN { exit !(s < 1.0 && k < 64 * 1024) }' || { echo "over the goal (1 s, 64 MB)" >&2; exit 1; }
