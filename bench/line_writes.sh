#!/usr/bin/env bash
# System calls that carry a full screen to a caller on a socket: the door
# runs with the caller on a socket pair (FD:7), draws its title screen (a
# full 80 by 23 ANSI picture), and the caller hangs up at the pause. The
# door runs under strace; prints the write()/sendto() calls on the caller's
# socket, the bytes they carried, and strace -c's summary of all writes.
# Fails when the screen took more than 16 calls (one per byte would be
# thousands).
#   bench/line_writes.sh [path/to/flintmarlin]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
binary="$(realpath "${1:-$here/build/flintmarlin}")"
[ -x "$binary" ] || { echo "no program at $binary (build first)" >&2; exit 2; }
command -v strace >/dev/null || { echo "strace is needed" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf 'GAP\r\n%s\r\nFD:7\r\n\r\n0\r\n' "$work" > "$work/door.cfg"
python3 - "$work/DOOR.SYS" <<'PY'
import sys
lines = ["0"] * 40
lines[0], lines[1], lines[9], lines[35] = "COM1:", "38400", "Bench Caller", "Bench Caller"
lines[14], lines[18], lines[19] = "10", "60", "GR"
open(sys.argv[1], "w", newline="").write("\r\n".join(lines) + "\r\n")
PY

exec python3 - "$binary" "$work" <<'PY'
import os, re, select, socket, subprocess, sys, time

binary, work = sys.argv[1], sys.argv[2]
caller, door = socket.socketpair()
os.dup2(door.fileno(), 7, inheritable=True)
door.close()
trace = os.path.join(work, "trace.log")
proc = subprocess.Popen(
    ["strace", "-f", "-C", "-e", "trace=write,writev,sendto,sendmsg", "-o", trace,
     binary, os.path.join(work, "door.cfg")],
    cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
    pass_fds=(7,))
os.close(7)

received = bytearray()
deadline = time.monotonic() + 20
quiet_since = None
while time.monotonic() < deadline:
    ready, _, _ = select.select([caller], [], [], 0.1)
    if ready:
        chunk = caller.recv(65536)
        if not chunk:
            break
        received += chunk
        quiet_since = None
    elif b"PAUSE" in received:
        quiet_since = quiet_since or time.monotonic()
        if time.monotonic() - quiet_since > 0.5:
            break
caller.close()  # the caller hangs up at the title's pause
proc.wait(timeout=20)

calls = 0
carried = 0
summary = []
in_summary = False
for line in open(trace):
    if re.match(r"^% time", line):
        in_summary = True
    if in_summary:
        summary.append(line.rstrip())
        continue
    m = re.search(r"\b(write|writev|sendto|sendmsg)\(7,", line)
    if m and "<unfinished" not in line:
        calls += 1
        r = re.search(r"=\s*(-?\d+)", line.rsplit(")", 1)[-1])
        if r and int(r.group(1)) > 0:
            carried += int(r.group(1))
print(f"screen bytes received by the caller: {len(received)}")
print(f"write/sendto calls on the caller's socket: {calls} ({carried} bytes)")
print("all writes of the process (strace -c):")
print("\n".join(summary))
if b"PAUSE" not in received:
    print("the title screen did not arrive", file=sys.stderr)
    sys.exit(1)
sys.exit(0 if 0 < calls <= 16 else 1)
PY
