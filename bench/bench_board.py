"""A door directory for the benchmarks: a DOOR.SYS caller on pipes (line
STDIO) and a player file of a given size, the caller's record among them;
and a program run with its standard input and output on pipes."""
import os
import random
import select
import subprocess
import time

CALLER = "Bench Caller"
FULL = 32767


def real48(v):
    """A whole number >= 0 as the data files' 6-byte real."""
    if v == 0:
        return bytes(6)
    e = v.bit_length() - 1
    f = (v - (1 << e)) << (39 - e)
    return bytes([e + 129]) + (f & 0xFFFFFFFF).to_bytes(4, "little") + bytes([f >> 32])


def counted(text, capacity):
    raw = text.encode("cp437")[:capacity]
    return bytes([len(raw)]) + raw + bytes(capacity - len(raw))


def player(number, name, score):
    record = (number.to_bytes(2, "little", signed=True) + counted(name, 30) + real48(score) + real48(0) +
              (0).to_bytes(2, "little") + (0).to_bytes(2, "little") + (30).to_bytes(2, "little") +
              counted("Never", 8) + bytes(100))
    assert len(record) == 160
    return record


def door_directory(d, caller):
    """The folder d with an empty data folder, the DOOR.SYS of `caller` on
    pipes and its configuration file door.cfg; gives d."""
    os.makedirs(os.path.join(d, "data"))
    lines = ["0"] * 40
    lines[0], lines[1], lines[9], lines[35] = "COM0:", "0", caller, caller
    lines[14], lines[18], lines[19] = "10", "60", "GR"
    with open(os.path.join(d, "DOOR.SYS"), "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")
    with open(os.path.join(d, "door.cfg"), "w") as f:
        f.write(f"GAP\n{d}\nSTDIO\n\n0\n")
    return d


def board(work, players, caller_at=None):
    """The door directory work/pPLAYERS; the caller's record is number
    caller_at (the last by default), the others random scores."""
    if caller_at is None:
        caller_at = players - 1
    d = door_directory(os.path.join(work, f"p{players}"), CALLER)
    rng = random.Random(7)
    with open(os.path.join(d, "data", "FltMRLIN.Dat"), "wb") as f:
        for n in range(players):
            if n == caller_at:
                f.write(player(n, CALLER, 1000))
            else:
                f.write(player(n, f"Player number {n}", rng.randrange(0, 5000000)))
    return d


def start_on_pipes(argv, cwd):
    """argv in cwd, its standard input and output on pipes, unbuffered."""
    return subprocess.Popen(argv, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, bufsize=0)


def read_until(proc, out, done, timeout=20):
    """Adds proc's output to `out` until done(out); ends the benchmark when
    the output ends first or `timeout` seconds pass."""
    end = time.monotonic() + timeout
    while not done(out):
        left = end - time.monotonic()
        if left <= 0:
            raise SystemExit(f"{proc.args[0]}: timed out; got {bytes(out[-300:])!r}")
        if select.select([proc.stdout], [], [], left)[0]:
            chunk = os.read(proc.stdout.fileno(), 65536)
            if not chunk:
                raise SystemExit(f"{proc.args[0]} ended early; got {bytes(out[-300:])!r}")
            out += chunk
