#!/usr/bin/env bash
# What a full board costs: the real door, a caller on pipes (line STDIO,
# --charset=cp437), run against a data directory with 1 player and one with
# 32,767 players (the caller the last of them, so the name search reads the
# whole file, or the one in the middle or the first), the two runs taking
# turns. Measures
#   - from exec to the whole title screen having arrived at the caller
#     (calls that hang up at the title's pause), and
#   - the CPU (user + system) of a whole call: title, main menu, high
#     scores and champions, quit, closing menu, quit, bulletin.
# Prints the medians side by side and the ratios full/one; fails when the
# title ratio is above 1.3 or the call ratio above 1.5.
#   bench/full_board.sh [path/to/flintmarlin] [title runs] [call runs] [last|middle|first]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
binary="$(realpath "${1:-$here/build/flintmarlin}")"
title_runs="${2:-40}"
call_runs="${3:-12}"
position="${4:-last}"
[ -x "$binary" ] || { echo "no program at $binary (build first)" >&2; exit 2; }
case "$position" in last|middle|first) ;; *) echo "caller position: last, middle or first" >&2; exit 2;; esac
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

PYTHONPATH="$here/bench" exec python3 - "$binary" "$work" "$title_runs" "$call_runs" "$position" <<'PY'
import os, statistics, sys, time

binary, work = sys.argv[1], sys.argv[2]
title_runs, call_runs = int(sys.argv[3]), int(sys.argv[4])
position = sys.argv[5]
from bench_board import CALLER, FULL, board as make_board, read_until, start_on_pipes

# Each screen reaches the caller in one write, so its last text marks it
# whole.
MENU = b"\x1b[15;36H"     # the cursor to the main menu's prompt
CLOSING = b"\x1b[12;36H"  # the cursor to the closing menu's prompt
PAUSE = b"PAUSE"
TITLE_END = PAUSE

class Call:
    def __init__(self, d):
        self.start = time.perf_counter()
        self.proc = start_on_pipes([binary, os.path.join(d, "door.cfg"), "--charset=cp437"], d)
        self.out = bytearray()

    def wait_for(self, text, count=1, timeout=20):
        read_until(self.proc, self.out, lambda got: got.count(text) >= count, timeout)
        return time.perf_counter()

    def send(self, key):
        self.proc.stdin.write(key)

    def finish(self):
        """Reads to the end; gives the CPU seconds of the door."""
        while os.read(self.proc.stdout.fileno(), 65536):
            pass
        _, status, usage = os.wait4(self.proc.pid, 0)
        self.proc.returncode = os.waitstatus_to_exitcode(status)
        if self.proc.returncode != 0:
            raise SystemExit(f"the door ended with {self.proc.returncode}")
        return usage.ru_utime + usage.ru_stime

    def hang_up(self):
        self.proc.stdin.close()
        self.finish()

def title_only(d):
    call = Call(d)
    at = call.wait_for(TITLE_END)
    call.hang_up()
    return at - call.start

def whole_call(d):
    call = Call(d)
    call.wait_for(TITLE_END)
    call.send(b" ")
    call.wait_for(MENU)
    call.send(b"H")
    call.wait_for(PAUSE, 2)  # high scores
    call.send(b" ")
    call.wait_for(PAUSE, 3)  # champions
    call.send(b" ")
    call.wait_for(MENU, 2)
    call.send(b"Q")
    call.wait_for(CLOSING)
    call.send(b"Q")
    return call.finish()

caller_at = {"last": None, "middle": FULL // 2, "first": 0}[position]
boards = {1: make_board(work, 1), FULL: make_board(work, FULL, caller_at)}
for d in boards.values():  # the first call of the day makes the files and resets the day
    whole_call(d)
    whole_call(d)

titles = {n: [] for n in boards}
cpus = {n: [] for n in boards}
for _ in range(title_runs):
    for n, d in boards.items():
        titles[n].append(title_only(d))
for _ in range(call_runs):
    for n, d in boards.items():
        cpus[n].append(whole_call(d))

ms = lambda values: statistics.median(values) * 1e3
title_ratio = ms(titles[FULL]) / ms(titles[1])
cpu_ratio = ms(cpus[FULL]) / ms(cpus[1])
print(f"door: {binary}")
print(f"medians of {title_runs} title runs and {call_runs} whole calls each, taking turns; "
      f"the caller is the {position} of {FULL} players")
print(f"{'players':>8}  {'exec to whole title':>20}  {'CPU of a whole call':>20}")
for n in boards:
    print(f"{n:>8}  {ms(titles[n]):>17.2f} ms  {ms(cpus[n]):>17.2f} ms")
print(f"{'ratio':>8}  {title_ratio:>17.2f} x   {cpu_ratio:>17.2f} x    (goal: at most 1.3 x and 1.5 x)")
sys.exit(0 if title_ratio <= 1.3 and cpu_ratio <= 1.5 else 1)
PY
