#!/usr/bin/env bash
# The node-lock cycles, syncs and record writes of one turn: the real door,
# a caller on pipes (line STDIO, --charset=cp437) under strace -f, plays a
# call with no turn (P, Q at the first "Your choice") and one with TURNS
# turns (a bet of 10 on A each), the pauses shortened by faketime when it is
# installed. A turn's cost is the difference of the two calls divided by
# TURNS. Prints the figures per turn next to the limit (one lock cycle to
# claim the roll and one to store it; the journal's sync before the result
# is shown and the syncs of the one pass that stores it); fails when a turn
# takes more than two lock cycles.
#   bench/turn_locks.sh [path/to/flintmarlin] [turns]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
binary="$(realpath "${1:-$here/build/flintmarlin}")"
turns="${2:-5}"
[ -x "$binary" ] || { echo "no program at $binary (build first)" >&2; exit 2; }
command -v strace >/dev/null || { echo "strace is needed" >&2; exit 2; }
work="$(mktemp -d)"
[ -n "${TURN_LOCKS_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

PYTHONPATH="$here/bench" exec python3 - "$binary" "$work" "$turns" <<'PY'
import collections, os, re, shutil, subprocess, sys

binary, work, turns = sys.argv[1], sys.argv[2], int(sys.argv[3])
from bench_board import CALLER, door_directory, read_until

CLOSING = b"\x1b[12;36H"  # the cursor to the closing menu's prompt
RESULT = re.compile(rb"points!|J A C K P O T|cannot save now")

def call(d, label, n):
    """One call of n turns under strace; gives the counts of its trace."""
    trace = os.path.join(work, f"{label}.trace")
    argv = ["strace", "-f", "-y", "-o", trace,
            "-e", "trace=fsync,fdatasync,link,linkat,unlink,unlinkat,pwrite64,openat"]
    if shutil.which("faketime"):
        argv += ["faketime", "-f", "+0 x40"]
    argv += [binary, os.path.join(d, "door.cfg"), "--charset=cp437"]
    proc = subprocess.Popen(argv, cwd=d, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, bufsize=0)
    out = bytearray()
    def wait(test):
        read_until(proc, out, test, timeout=60)
    wait(lambda got: b"PAUSE" in got)
    proc.stdin.write(b" ")
    wait(lambda got: b"Play" in got and b"\x1b[15;36H" in got)
    proc.stdin.write(b"P")
    wait(lambda got: b"Today's High" in got)
    mark = len(out)
    proc.stdin.write(b" ")
    for _ in range(n):
        wait(lambda got: b"Your choice " in got[mark:])
        mark = len(out)
        proc.stdin.write(b"A")
        wait(lambda got: b"Enter bet, " in got[mark:])
        mark = len(out)
        proc.stdin.write(b"10\r")
        wait(lambda got: RESULT.search(bytes(got[mark:])) is not None)
        mark = len(out)
    wait(lambda got: b"Your choice " in got[mark:])
    proc.stdin.write(b"Q")
    wait(lambda got: CLOSING in got[mark:])
    proc.stdin.write(b"Q")
    while os.read(proc.stdout.fileno(), 65536):
        pass
    proc.wait()
    lines = [l for l in open(trace) if "<unfinished" not in l and "resumed>" not in l]
    # A file made without a name (O_TMPFILE) shows as "#inode" until it is
    # linked to its name: the link names it.
    named = {}
    for i, line in enumerate(lines):
        m = re.search(r'linkat\(AT_FDCWD[^,]*, "/proc/self/fd/(\d+)", AT_FDCWD[^,]*, "([^"]*)"', line)
        if not m or " = 0" not in line:
            continue
        for earlier in reversed(lines[:i]):
            n = re.search(rf"\b{m.group(1)}<([^>]*#\d+)>", earlier)
            if n:
                named[n.group(1)] = m.group(2)
                break
    def name_of(path):
        return re.sub(r"\d{3,}", "N", os.path.basename(named.get(path, path)))
    counts = collections.Counter()
    for line in lines:
        m = re.search(r'\b(?:link|linkat)\(.*"([^"]*busy\.\$\$\$)"', line)
        if m and " = 0" in line:
            counts["lock cycles"] += 1
        m = re.search(r"\b(fsync|fdatasync)\(\d+<([^>]*)>", line)
        if m:
            counts["syncs"] += 1
            counts[f"  {m.group(1)} {name_of(m.group(2))}"] += 1
        m = re.search(r"\bpwrite64\(\d+<([^>]*)>", line)
        if m and "/data/" in named.get(m.group(1), m.group(1)):
            counts[f"  writes of {name_of(m.group(1))}"] += 1
    return counts

d = door_directory(os.path.join(work, "door"), CALLER)
call(d, "first", 0)  # makes the files and the day
none = call(d, "none", 0)
some = call(d, "some", turns)
keys = sorted(set(none) | set(some), key=lambda k: (k.startswith("  "), k))
print(f"door: {binary}")
print(f"per turn: the difference of a call of {turns} turns and one of none, divided by {turns}")
for k in keys:
    print(f"{k:<40} {(some[k] - none[k]) / turns:6.2f}")
print(f"{'limit: lock cycles':<40} {2:6.2f}  (claim the roll, store it)")
print(f"{'limit: syncs':<40} {'':>6}  (the journal entry before the result; the store after)")
sys.exit(0 if (some["lock cycles"] - none["lock cycles"]) / turns <= 2 else 1)
PY
