#!/usr/bin/env bash
# Many nodes playing flat out on one data directory: the real door with
# libfaketime preloaded (its pauses shortened), each node a caller on pipes (line STDIO,
# --charset=cp437, a DOOR.SYS of its own) who types ahead the title's key,
# P, the day's high's key, TURNS bets of 10 on A and the three Q's out.
# NODES nodes start at once and, taking turns with them, one node alone;
# a node's rate is its turns over its time from exec to exit. Prints the
# medians of the runs: the nodes' turns per second together, NODES times
# the rate of the node alone, and their ratio (the goal: at most 1.2). A
# last run of the nodes under strace (linkat and unlink of the lock file
# only, through seccomp) gives the lock's wait per cycle, from a node's
# first refused take to its take: p50, p99, the most, and the share of
# cycles that waited at all. Checks that every caller's record counts its
# turns; fails when the ratio is above 1.2.
#   bench/many_nodes.sh [path/to/flintmarlin] [nodes] [turns] [runs] [speed]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
binary="$(realpath "${1:-$here/build/flintmarlin}")"
[ -x "$binary" ] || { echo "no program at $binary (build first)" >&2; exit 2; }
command -v faketime >/dev/null || { echo "needs faketime (scripts/install-deps.sh)" >&2; exit 2; }
# As the faketime wrapper preloads it: the loader puts in the system's own
# library folder.
libfaketime='/usr/$LIB/faketime/libfaketime.so.1'
command -v strace >/dev/null || { echo "needs strace (scripts/install-deps.sh)" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

PYTHONPATH="$here/bench" exec python3 - "$binary" "$work" "$libfaketime" "${@:2}" <<'PY'
import os, re, select, shutil, statistics, subprocess, sys, time

binary, work, LIBFAKETIME = sys.argv[1:4]
given = sys.argv[4:] + ["32", "20", "3", "x10"][len(sys.argv[4:]):]
nodes, turns, runs, speed = int(given[0]), int(given[1]), int(given[2]), given[3]
from bench_board import door_directory

# libfaketime preloaded itself: its wrapper's semaphore fails when many
# start at once.
FAKE_CLOCK = dict(os.environ, LD_PRELOAD=LIBFAKETIME, FAKETIME="+0 " + speed)
KEYS = (" P " + "A10\r" * turns + "QQQ").encode()
RECORD = 160
ROLLS_TODAY = 45

def board(name, count):
    """A door directory with its data folder and `count` node folders, each
    with its caller's DOOR.SYS and configuration."""
    d = os.path.join(work, name)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(os.path.join(d, "data"))
    return d, [os.path.join(door_directory(os.path.join(d, f"node{n}"), f"Node Caller {n}"), "door.cfg")
               for n in range(count)]

def play(count, traced=None):
    """Runs `count` nodes at once; gives each node's seconds from exec to
    exit and the folder of its data."""
    d, configs = board(f"b{count}", count)
    procs, started, took, out = [], [], {}, {}
    for n, cfg in enumerate(configs):
        argv = [binary, cfg, "--charset=cp437"]
        env = FAKE_CLOCK
        if traced:  # strace on the real clock, the door on the fake one
            argv = ["strace", "-f", "--seccomp-bpf", "-ttt", "-e", "trace=linkat,unlink", "-o",
                    os.path.join(traced, f"node{n}.trace"), "-E", "LD_PRELOAD=" + LIBFAKETIME,
                    "-E", "FAKETIME=" + FAKE_CLOCK["FAKETIME"]] + argv
            env = os.environ
        started.append(time.perf_counter())
        p = subprocess.Popen(argv, cwd=d, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=open(os.path.join(d, f"node{n}.err"), "wb"), bufsize=0)
        p.stdin.write(KEYS)
        procs.append(p)
    fds = {p.stdout.fileno(): n for n, p in enumerate(procs)}
    deadline = time.monotonic() + 600
    while fds:
        if time.monotonic() > deadline:
            raise SystemExit("the nodes did not finish in 10 minutes")
        for fd in select.select(list(fds), [], [], 1)[0]:
            if not os.read(fd, 65536):
                n = fds.pop(fd)
                procs[n].wait()
                took[n] = time.perf_counter() - started[n]
                if procs[n].returncode != 0:
                    raise SystemExit(f"node {n} ended with {procs[n].returncode}: " + open(os.path.join(d, f"node{n}.err")).read()[-500:])
    with open(os.path.join(d, "data", "FltMRLIN.Dat"), "rb") as f:
        data = f.read()
    rolls = [int.from_bytes(data[at + ROLLS_TODAY:at + ROLLS_TODAY + 2], "little")
             for at in range(0, len(data), RECORD)]
    if len(rolls) != count or any(r != turns for r in rolls):
        raise SystemExit(f"the callers' records count {rolls} turns, not {turns} each")
    return [took[n] for n in range(count)]

together, alone = [], []
for _ in range(runs):
    alone.append(turns / play(1)[0])
    took = play(nodes)
    together.append(sum(turns / t for t in took))

rate = statistics.median(together)
limit = nodes * statistics.median(alone)
print(f"door: {binary}")
print(f"{nodes} nodes at once and one alone, {turns} turns each, faketime {speed}, medians of {runs} runs")
print(f"  {nodes} nodes together    {rate:8.1f} turns/s")
print(f"  {nodes} x one node alone  {limit:8.1f} turns/s")
print(f"  ratio                {limit / rate:8.2f} x   (goal: at most 1.2 x; {100 * rate / limit:.0f}% of the limit)")
sys.stdout.flush()

traces = os.path.join(work, "traces")
os.makedirs(traces)
play(nodes, traces)
waits = []
line = re.compile(r"^(\d+) (\d+\.\d+) (linkat|unlink)\(.*busy\.\$\$\$.*\) = (-?\d+)")
for name in os.listdir(traces):
    refused_at = {}
    with open(os.path.join(traces, name)) as f:
        for text in f:
            m = line.match(text)
            if not m or m.group(3) != "linkat":
                continue
            pid, at, result = m.group(1), float(m.group(2)), int(m.group(4))
            if result < 0:
                refused_at.setdefault(pid, at)
            else:
                waits.append(at - refused_at.pop(pid, at))
waits.sort()

def percentile(p):
    return waits[min(len(waits) - 1, int(p / 100 * len(waits)))] * 1e3

if waits:
    waited = sum(1 for w in waits if w > 0)
    print(f"  lock wait over {len(waits)} cycles (under strace): p50 {percentile(50):.2f} ms, p99 {percentile(99):.2f} ms,"
          f" most {waits[-1] * 1e3:.2f} ms; {100 * waited / len(waits):.0f}% of the cycles waited")
sys.exit(0 if limit / rate <= 1.2 else 1)
PY
