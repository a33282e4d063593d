#!/usr/bin/env bash
# Idle CPU of the door: a local logon on a pseudo-terminal of 80 by 25,
# left waiting at a prompt for 10 seconds; prints the share of one core the
# process used meanwhile (from /proc/PID/schedstat, or utime+stime of
# /proc/PID/stat) and fails when it is 1% or more.
#   bench/idle_cpu.sh [path/to/flintmarlin] [seconds]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
binary="$(realpath "${1:-$here/build/flintmarlin}")"
seconds="${2:-10}"
[ -x "$binary" ] || { echo "no program at $binary (build first)" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf 'GAP\r\n.\\\r\nLOCAL\r\nidle benchmark\r\n0\r\n' > "$work/game.cfg"
mkdir -p "$work/data"

exec python3 - "$binary" "$work" "$seconds" <<'PY'
import fcntl, os, pty, select, struct, sys, termios, time

binary, work, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
pid, fd = pty.fork()
if pid == 0:
    os.chdir(work)
    os.environ.update(TERM="xterm-256color", LANG="C.UTF-8")
    for name in ("LINES", "COLUMNS", "LC_ALL"):
        os.environ.pop(name, None)
    os.execv(binary, [binary, "game.cfg", "/L"])
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

output = bytearray()
def pump(timeout):
    """Reads what the door writes for `timeout` seconds; False once it has gone."""
    end = time.monotonic() + timeout
    while True:
        left = end - time.monotonic()
        if left <= 0:
            return True
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                data = os.read(fd, 65536)
            except OSError:
                return False
            if not data:
                return False
            output.extend(data)

def wait_for(text, timeout=20):
    end = time.monotonic() + timeout
    while text not in output:
        if time.monotonic() > end or not pump(0.05):
            sys.exit(f"the door never showed {text!r}")

def cpu_seconds():
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

def wakeups():
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches"):
                return int(line.split()[1])
    return 0

wait_for(b"enter your name")
os.write(fd, b"Idle Sysop\r")
wait_for(b"Time Left")
# Let the game reach its prompt: wait until the screen has been quiet a second.
while True:
    before = len(output)
    pump(1.0)
    if len(output) == before:
        break

cpu0, wake0, t0 = cpu_seconds(), wakeups(), time.monotonic()
pump(seconds)
cpu1, wake1, t1 = cpu_seconds(), wakeups(), time.monotonic()

os.write(fd, b"\x1b[20~")  # F9 ends the call
pump(2)
try:
    os.waitpid(pid, 0)
except ChildProcessError:
    pass

share = (cpu1 - cpu0) / (t1 - t0) * 100
print(f"idle for {t1 - t0:.1f} s: {(cpu1 - cpu0) * 1000:.2f} ms of CPU = {share:.3f}% of a core, "
      f"{wake1 - wake0} wake-ups")
sys.exit(0 if share < 1.0 else 1)
PY
