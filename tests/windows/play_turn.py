#!/usr/bin/env python3
"""Plays one turn as a telnet caller of door_launcher: connects to the
launcher's loopback port, answers each screen as it appears (the title,
the main menu, the day's high, one bet, the closing menu) and ends the
call. Exits 0 once the door has hung up after the closing menu.
Usage: play_turn.py PORT TRANSCRIPT"""
import re
import select
import socket
import sys
import time

ANSI = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")
IAC = 255


def main():
    port, transcript = int(sys.argv[1]), sys.argv[2]
    deadline = time.time() + 30
    while True:
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=5)
            break
        except OSError:
            if time.time() > deadline:
                sys.exit("play_turn: the launcher never listened")
            time.sleep(0.2)
    received = bytearray()
    seen = 0  # what the previous steps have matched
    # (what the screen shows, the keys that answer it)
    steps = [(b"PAUSE", b" "), (b"Play Marlin", b"P"), (b"Today's High", b" "),
             (b"Your choice", b"A"), (b"Enter bet", b"10\r"), (b"Your choice", b"Q"),
             (b"Quit to BBS", b"Q")]
    step = 0
    hung_up = False
    deadline = time.time() + 90
    while time.time() < deadline and not hung_up:
        ready, _, _ = select.select([s], [], [], 0.2)
        if ready:
            data = s.recv(65536)
            if not data:
                hung_up = True
                break
            received += data
            # The cursor report the door asks for: the terminal is 80x25.
            if b"\x1b[6n" in data:
                s.sendall(b"\x1b[25;80R")
        text = ANSI.sub(b" ", bytes(received[seen:]))
        if step < len(steps) and steps[step][0] in text:
            time.sleep(0.3)  # the rest of the screen
            seen = len(received)
            s.sendall(steps[step][1])
            step += 1
    with open(transcript, "wb") as out:
        out.write(received)
    if step < len(steps):
        sys.exit("play_turn: stopped before the screen with %r" % steps[step][0])
    if not hung_up:
        sys.exit("play_turn: the door did not hang up after the closing menu")


main()
