#!/usr/bin/env bash
# From the caller's hang-up to the door's process gone: the real door, a
# caller on pipes (line STDIO, --charset=cp437) who hangs up (closes the
# door's input) at the title's pause, on a board of 1 player and one of
# 32,767 (where the player file is watched for changes by other nodes).
# The time runs from the hang-up to the process reaped; the runs take
# turns. Prints the median and the 90th percentile for each board, and
# fails when a 90th percentile is above 2 ms.
#   bench/hangup.sh [path/to/flintmarlin] [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
binary="$(realpath "${1:-$here/build/flintmarlin}")"
runs="${2:-41}"
[ -x "$binary" ] || { echo "no program at $binary (build first)" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

PYTHONPATH="$here/bench" exec python3 - "$binary" "$work" "$runs" <<'PY'
import os, statistics, sys, time

binary, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
from bench_board import CALLER, FULL, board as make_board, read_until, start_on_pipes

def hang_up(d):
    proc = start_on_pipes([binary, os.path.join(d, "door.cfg"), "--charset=cp437"], d)
    read_until(proc, bytearray(), lambda out: b"PAUSE" in out)
    time.sleep(0.05)  # the door waits for its key
    start = time.perf_counter()
    proc.stdin.close()
    os.waitpid(proc.pid, 0)
    gone = time.perf_counter() - start
    proc.returncode = 0
    proc.stdout.close()
    return gone

boards = {n: make_board(work, n) for n in (1, FULL)}
for d in boards.values():
    for _ in range(2):  # the first call of the day makes the files and resets the day
        hang_up(d)
times = {n: [] for n in boards}
for _ in range(runs):
    for n, d in boards.items():
        times[n].append(hang_up(d))

print(f"door: {binary}")
print(f"{runs} hang-ups on each board, taking turns; from the hang-up to the process reaped")
print(f"{'players':>8}  {'median':>9}  {'p90':>9}")
worst = 0
for n in boards:
    v = sorted(times[n])
    p90 = v[int(0.9 * (len(v) - 1))] * 1e3
    worst = max(worst, p90)
    print(f"{n:>8}  {statistics.median(v) * 1e3:>6.2f} ms  {p90:>6.2f} ms")
print("goal: p90 at most 2 ms")
sys.exit(0 if worst <= 2 else 1)
PY
