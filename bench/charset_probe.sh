#!/usr/bin/env bash
# Start-up time the character-set question adds: the door runs with a
# remote ANSI caller on a socket pair (FD:7) and the time from its start to
# the title screen's clear (ESC [2J) is taken, repeated, for three callers:
# told --charset=cp437 (nothing asked: the reference), a terminal that
# answers the question at once, and one that never answers. Prints the
# median of each and what the question adds to the reference.
#   bench/charset_probe.sh [path/to/flintmarlin] [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
binary="$(realpath "${1:-$here/build/flintmarlin}")"
runs="${2:-15}"
[ -x "$binary" ] || { echo "no program at $binary (build first)" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf 'GAP\r\n%s\r\nFD:7\r\n\r\n0\r\n' "$work" > "$work/door.cfg"
mkdir -p "$work/data"
python3 - "$work/DOOR.SYS" <<'PY'
import sys
lines = ["0"] * 40
lines[0], lines[1], lines[9], lines[35] = "COM1:", "38400", "Bench Caller", "Bench Caller"
lines[14], lines[18], lines[19] = "10", "60", "GR"
open(sys.argv[1], "w", newline="").write("\r\n".join(lines) + "\r\n")
PY

exec python3 - "$binary" "$work" "$runs" <<'PY'
import os, select, socket, statistics, subprocess, sys, time

binary, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])

def start_to_title(args, answer):
    """Seconds from the door's start to the title's clear."""
    caller, door = socket.socketpair()
    os.dup2(door.fileno(), 7)
    os.set_inheritable(7, True)
    started = time.monotonic()
    child = subprocess.Popen([binary, "door.cfg", *args], cwd=work, pass_fds=(7,),
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(7)
    door.close()
    got = b""
    answered = False
    took = None
    while took is None:
        ready, _, _ = select.select([caller], [], [], 10)
        if not ready:
            break
        chunk = caller.recv(65536)
        if not chunk:
            break
        got += chunk
        if answer and not answered and b"\x1b[6n" in got:
            caller.sendall(b"\x1b[1;2R")
            answered = True
        if b"\x1b[2J" in got:
            took = time.monotonic() - started
    caller.close()  # the caller hangs up: the door ends
    child.wait(timeout=10)
    if took is None:
        sys.exit("the title never came")
    return took

cases = [("told cp437 (no question)", ["--charset=cp437"], False),
         ("answers at once", [], True),
         ("never answers", [], False)]
medians = {}
for name, args, answer in cases:
    times = [start_to_title(args, answer) for _ in range(runs)]
    medians[name] = statistics.median(times)
    print(f"{name:28s} median {medians[name] * 1000:8.1f} ms  (min {min(times) * 1000:.1f}, max {max(times) * 1000:.1f}, {runs} runs)")
reference = medians[cases[0][0]]
for name, _, _ in cases[1:]:
    print(f"added by the question, {name}: {(medians[name] - reference) * 1000:.1f} ms")
PY
