#!/usr/bin/env bash
# Start-up against its limit: the real door, a caller on pipes (line STDIO,
# --charset=cp437), on a board of 1 player and one of 32,767 (the caller the
# last of them), from exec to the whole title having arrived at the caller,
# next to a static C program (bench/startup_reference.c) that reads the same
# files whole and writes the same title bytes in one write, and next to the
# same program linked against the shared C library as the door is (what
# the shared library alone costs). The runs take turns; prints the medians
# and the ratios door/limit and door/shared-library reference, and fails
# when a ratio to the limit is above 1.5.
#   bench/startup.sh [path/to/flintmarlin] [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
binary="$(realpath "${1:-$here/build/flintmarlin}")"
runs="${2:-41}"
[ -x "$binary" ] || { echo "no program at $binary (build first)" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cc -O2 -static -o "$work/reference" "$here/bench/startup_reference.c"
cc -O2 -o "$work/reference-shared" "$here/bench/startup_reference.c"

PYTHONPATH="$here/bench" exec python3 - "$binary" "$work" "$runs" <<'PY'
import os, statistics, sys, time

binary, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
reference = os.path.join(work, "reference")
reference_shared = os.path.join(work, "reference-shared")
from bench_board import CALLER, FULL, board as make_board, read_until, start_on_pipes

def run(argv, cwd, done):
    """Seconds from exec to `done(output)`; then hangs up and reaps."""
    start = time.perf_counter()
    proc = start_on_pipes(argv, cwd)
    out = bytearray()
    read_until(proc, out, done)
    at = time.perf_counter() - start
    proc.stdin.close()
    while os.read(proc.stdout.fileno(), 65536):
        pass
    proc.wait()
    return at, bytes(out)

def door(d):
    return run([binary, os.path.join(d, "door.cfg"), "--charset=cp437"], d, lambda out: b"PAUSE" in out)

boards = {n: make_board(work, n) for n in (1, FULL)}
files = ["door.cfg", "DOOR.SYS", "data/Stats.Dat", "data/FltMRLIN.Dat", "data/HighScor.Dat", "data/HallFame.Dat"]
limits = {}
for n, d in boards.items():
    for _ in range(2):  # the first call of the day makes the files and resets the day
        door(d)
    _, title = door(d)
    with open(os.path.join(d, "title.bin"), "wb") as f:
        f.write(title)
    limits[n] = len(title)

times = {(n, who): [] for n in boards for who in ("door", "limit", "shared")}
for _ in range(runs):
    for n, d in boards.items():
        times[(n, "door")].append(door(d)[0])
        size = limits[n]
        times[(n, "limit")].append(run([reference, "title.bin"] + files, d, lambda out: len(out) >= size)[0])
        times[(n, "shared")].append(run([reference_shared, "title.bin"] + files, d, lambda out: len(out) >= size)[0])

ms = lambda v: statistics.median(v) * 1e3
print(f"door: {binary}")
print(f"medians of {runs} runs each, taking turns; exec to the whole title at the caller")
print(f"{'players':>8}  {'door':>10}  {'limit':>10}  {'ratio':>6}  {'shared C':>10}  {'ratio':>6}")
worst = 0
for n in boards:
    ratio = ms(times[(n, "door")]) / ms(times[(n, "limit")])
    worst = max(worst, ratio)
    shared = ms(times[(n, "door")]) / ms(times[(n, "shared")])
    print(f"{n:>8}  {ms(times[(n, 'door')]):>7.2f} ms  {ms(times[(n, 'limit')]):>7.2f} ms  {ratio:>5.2f}x"
          f"  {ms(times[(n, 'shared')]):>7.2f} ms  {shared:>5.2f}x")
print("goal: at most 1.5x the limit (the static C program)")
sys.exit(0 if worst <= 1.5 else 1)
PY
