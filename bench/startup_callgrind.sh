#!/usr/bin/env bash
# Start-up in instructions, which a loaded machine does not blur: the real
# door under callgrind, a caller on pipes (line STDIO, --charset=cp437) on a
# board of 1 player and one of 32,767 (bench/bench_board.py), from exec to
# its exit after the caller hangs up once the whole title has arrived; next
# to bench/startup_reference.c linked as the door is (shared C library),
# writing the same title bytes after reading the same files, counted the
# same way. Prints both totals and the ratio door/reference per board; with
# a folder as third argument it keeps the callgrind files there (the door's
# as door.PLAYERS.out) for callgrind_annotate.
#   bench/startup_callgrind.sh [path/to/flintmarlin] [players,...] [keep-folder]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
binary="$(realpath "${1:-$here/build/flintmarlin}")"
sizes="${2:-1,32767}"
keep="${3:-}"
[ -x "$binary" ] || { echo "no program at $binary (build first)" >&2; exit 2; }
"$here/scripts/apt-install-missing.sh" valgrind
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/reference-shared" "$here/bench/startup_reference.c"
[ -z "$keep" ] || mkdir -p "$keep"

PYTHONPATH="$here/bench" exec python3 - "$binary" "$work" "$sizes" "$keep" <<'PY'
import os, re, sys

binary, work, sizes, keep = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
reference = os.path.join(work, "reference-shared")
from bench_board import board as make_board, read_until, start_on_pipes
FILES = ["door.cfg", "DOOR.SYS", "data/Stats.Dat", "data/FltMRLIN.Dat", "data/HighScor.Dat", "data/HallFame.Dat"]
# The door's hang-up, from the line's end being seen to the exit, is
# counted apart: bench/startup.sh's times end when the title has arrived.
HANG_UP = "fm::DoorEndGoneCall*"

def call(argv, cwd, done):
    """Runs argv on pipes until done(output), hangs up, reaps; gives the
    output and the process id."""
    proc = start_on_pipes(argv, cwd)
    out = bytearray()
    read_until(proc, out, done, timeout=300)
    proc.stdin.close()
    while os.read(proc.stdout.fileno(), 65536):
        pass
    if proc.wait() != 0:
        raise SystemExit(f"{argv} failed")
    return bytes(out), proc.pid

def counted(argv, cwd, done, out, split=()):
    """The instructions argv runs under callgrind, one figure for each part
    that `split` (callgrind options) cuts; a child it forks is left out."""
    folder = os.path.dirname(out)
    _, pid = call(["valgrind", "--tool=callgrind", "--quiet", f"--callgrind-out-file={out}.%p", *split, *argv],
                  cwd, done)
    parts = {}
    for name in os.listdir(folder):
        if name == f"{os.path.basename(out)}.{pid}" or name.startswith(f"{os.path.basename(out)}.{pid}."):
            with open(os.path.join(folder, name)) as f:
                text = f.read()
            part, totals = re.search(r"^part: (\d+)", text, re.M), re.search(r"^summary: (\d+)", text, re.M)
            if not part or not totals:
                raise SystemExit(f"no part or summary in {name}")
            parts[int(part.group(1))] = int(totals.group(1))
    return [parts[p] for p in sorted(parts)]

def door(d):
    return [binary, os.path.join(d, "door.cfg"), "--charset=cp437"]

titled = lambda out: b"PAUSE" in out
print(f"door: {binary}")
print("instructions from exec to the exit after the hang-up at the whole title;")
print("  'to hang-up': from exec until the door sees the line end, 'hang-up': the rest")
print(f"{'players':>8}  {'door':>10}  {'to hang-up':>10}  {'hang-up':>8}  {'reference':>10}  {'ratio':>6}  {'to hang-up':>10}")
for n in (int(s) for s in sizes.split(",")):
    d = make_board(work, n)
    for _ in range(2):  # the first call of the day makes the files and resets the day
        call(door(d), d, titled)
    title, _ = call(door(d), d, titled)
    with open(os.path.join(d, "title.bin"), "wb") as f:
        f.write(title)
    folder = keep or work
    parts = counted(door(d), d, titled, os.path.join(folder, f"door.{n}"), [f"--dump-before={HANG_UP}"])
    if len(parts) != 2:
        raise SystemExit(f"the door's count has {len(parts)} parts, not 2 ({HANG_UP} not called?)")
    ours, theirs = sum(parts), sum(counted([reference, "title.bin", *FILES], d, lambda out: len(out) >= len(title),
                                           os.path.join(folder, f"reference.{n}")))
    print(f"{n:>8}  {ours:>10,}  {parts[0]:>10,}  {parts[1]:>8,}  {theirs:>10,}  {ours / theirs:>5.2f}x"
          f"  {parts[0] / theirs:>9.2f}x")
PY
