#!/usr/bin/env bash
# The CPU a key costs: 32 doors at once, each a caller on pipes (line STDIO,
# --charset=cp437) at the main menu, each given keys that the menu does not
# take (one key to each door in turn, a millisecond between rounds), next
# to 32 copies of an echo program (bench/echo_reference.c) given the same
# keys the same way, the two taking turns five times. The CPU is each process's time on the processor
# (/proc/PID/schedstat) while the keys arrive, divided by the keys. Prints
# the medians over the processes and the ratio door/echo; fails when the
# ratio is above 1.3.
#   bench/per_key.sh [path/to/flintmarlin] [keys per process]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
binary="$(realpath "${1:-$here/build/flintmarlin}")"
keys="${2:-300}"
[ -x "$binary" ] || { echo "no program at $binary (build first)" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/echo" "$here/bench/echo_reference.c"

PYTHONPATH="$here/bench" exec python3 - "$binary" "$work" "$keys" <<'PY'
import os, select, statistics, sys, time

binary, work, keys = sys.argv[1], sys.argv[2], int(sys.argv[3])
from bench_board import door_directory, read_until, start_on_pipes
DOORS = 32
ROUNDS = 5

def board(n):
    return door_directory(os.path.join(work, f"node{n}"), f"Caller {n}")

def wait_for(proc, text, out):
    read_until(proc, out, lambda got: text in got)

def cpu_ns(proc):
    with open(f"/proc/{proc.pid}/schedstat") as f:
        return int(f.read().split()[0])

def drain(procs):
    for p in procs:
        while select.select([p.stdout], [], [], 0)[0]:
            if not os.read(p.stdout.fileno(), 65536):
                break

def feed(procs, key):
    """Gives every process `keys` keys, one to each in turn; gives the CPU
    nanoseconds per key of each."""
    time.sleep(0.2)
    before = [cpu_ns(p) for p in procs]
    for _ in range(keys):
        for p in procs:
            p.stdin.write(key)
        drain(procs)
        time.sleep(0.001)
    time.sleep(0.2)
    drain(procs)
    return [(cpu_ns(p) - b) / keys for p, b in zip(procs, before)]

def end(procs):
    for p in procs:
        p.stdin.close()
    for p in procs:
        while os.read(p.stdout.fileno(), 65536):
            pass
        p.wait()

dirs = [board(n) for n in range(DOORS)]
doors = []
for d in dirs:
    door = start_on_pipes([binary, os.path.join(d, "door.cfg"), "--charset=cp437"], d)
    out = bytearray()
    wait_for(door, b"PAUSE", out)
    door.stdin.write(b" ")
    wait_for(door, b"\x1b[15;36H", out)  # the cursor to the main menu's prompt
    doors.append(door)
echoes = [start_on_pipes([os.path.join(work, "echo")], work) for _ in range(DOORS)]
# The two take turns, so that both meet the same load on the machine.
door_ns, echo_ns = [], []
for _ in range(ROUNDS):
    door_ns += feed(doors, b"z")
    echo_ns += feed(echoes, b"z")
end(doors)
end(echoes)

d, e = statistics.median(door_ns) / 1e3, statistics.median(echo_ns) / 1e3
print(f"door: {binary}")
print(f"{DOORS} processes at once, {keys} keys each, {ROUNDS} rounds taking turns; CPU per key, median")
print(f"  door  {d:6.2f} us")
print(f"  echo  {e:6.2f} us")
print(f"  ratio {d / e:5.2f} x   (goal: at most 1.3 x)")
sys.exit(0 if d / e <= 1.3 else 1)
PY
