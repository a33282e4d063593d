#!/usr/bin/env python3
"""Plays turns as a caller of the Windows door: answers each screen as it
appears (the title, the main menu, the day's high, a bet of 10 on die A
for each turn, the closing menu) and ends the call. Exits 0 once the door
has hung up after the closing menu.

The caller is either a telnet caller of door_launcher (--port: connects to
the launcher's loopback port) or a caller on a serial port (--serial LINK:
makes a pseudo-terminal, links LINK, a COM port of the Wine prefix's
dosdevices, to it, and starts the command after the options, the door or
a launcher that opens the port).
Usage: play_turn.py (--port PORT | --serial LINK) [--turns N] TRANSCRIPT [COMMAND...]"""
import argparse
import os
import pty
import re
import select
import socket
import subprocess
import sys
import time
import tty

ANSI = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")


class TcpCaller:
    def __init__(self, port):
        deadline = time.time() + 30
        while True:
            try:
                self.socket = socket.create_connection(("127.0.0.1", port), timeout=5)
                break
            except OSError:
                if time.time() > deadline:
                    sys.exit("play_turn: the launcher never listened")
                time.sleep(0.2)
        self.process = None

    def fileno(self):
        return self.socket.fileno()

    def receive(self):
        return self.socket.recv(65536)

    def send(self, data):
        self.socket.sendall(data)


class SerialCaller:
    """The modem's side of a serial line: the door gets the pseudo-terminal
    as its COM port, this end stays with the caller."""

    def __init__(self, link, command):
        self.master, slave = pty.openpty()
        tty.setraw(slave)
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(os.ttyname(slave), link)
        self.link = link
        # Kept open: a master with no slave open reads as gone, which it
        # would be until the door opens the port.
        self.slave = slave
        self.process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def fileno(self):
        return self.master

    def receive(self):
        try:
            return os.read(self.master, 65536)
        except OSError:  # the door closed the port: the line is gone
            return b""

    def send(self, data):
        os.write(self.master, data)


def steps_for(turns):
    """(what the screen shows, the keys that answer it)"""
    steps = [(b"PAUSE", b" "), (b"Play Marlin", b"P"), (b"Today's High", b" ")]
    steps += [(b"Your choice", b"A"), (b"Enter bet", b"10\r")] * turns
    return steps + [(b"Your choice", b"Q"), (b"Quit to BBS", b"Q")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int)
    parser.add_argument("--serial")
    parser.add_argument("--turns", type=int, default=1)
    parser.add_argument("transcript")
    parser.add_argument("command", nargs="*")
    args = parser.parse_args()
    caller = SerialCaller(args.serial, args.command) if args.serial else TcpCaller(args.port)

    received = bytearray()
    seen = 0  # what the previous steps have matched
    steps = steps_for(args.turns)
    step = 0
    hung_up = False
    deadline = time.time() + 60 + 10 * args.turns
    while time.time() < deadline and not hung_up:
        ready, _, _ = select.select([caller], [], [], 0.2)
        if ready:
            data = caller.receive()
            if not data:
                hung_up = True
                break
            received += data
            # The cursor report the door asks for: the terminal is 80x25.
            if b"\x1b[6n" in data:
                caller.send(b"\x1b[25;80R")
        elif caller.process is not None and caller.process.poll() is not None and step == len(steps):
            hung_up = True  # the door ended; a pty's master sees no end of its own
        text = ANSI.sub(b" ", bytes(received[seen:]))
        if step < len(steps) and steps[step][0] in text:
            time.sleep(0.3)  # the rest of the screen
            seen = len(received)
            caller.send(steps[step][1])
            step += 1
    with open(args.transcript, "wb") as out:
        out.write(received)
    if caller.process is not None:
        try:
            code = caller.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            caller.process.kill()
            code = caller.process.wait()
        os.unlink(caller.link)
        if code != 0:
            sys.exit("play_turn: the door's command ended with %d" % code)
    if step < len(steps):
        sys.exit("play_turn: stopped before the screen with %r (step %d)" % (steps[step][0], step))
    if not hung_up:
        sys.exit("play_turn: the door did not hang up after the closing menu")


main()
