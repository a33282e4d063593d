#!/usr/bin/python3
"""The sysop's console of the Windows door, as Wine's console shows it on a
terminal: runs the command after the options (the door with /L, a local
logon) on an 80x25 pseudo-terminal, reads the screen through pyte (Debian's
python3-pyte) and plays the sysop's keys, each step waiting for what the
console should show: the name prompt, the menu with the status bar, F6 and
F7 taking and giving five minutes, HOME's help rows, the shell (Alt+D,
cmd.exe in the same console, `exit` back to the door), chat (F10) and F9
ending the door with exit code 0. Exits 0 when every step showed.
Usage: sysop_console.py TRANSCRIPT COMMAND..."""
import os
import pty
import select
import struct
import subprocess
import sys
import time
import fcntl
import termios

import pyte

ROWS, COLUMNS = 25, 80
F6, F7, F9, F10, HOME, ALT_D = "\x1b[17~", "\x1b[18~", "\x1b[20~", "\x1b[21~", "\x1bOH", "\x1bd"


def main():
    transcript, command = sys.argv[1], sys.argv[2:]
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    env = dict(os.environ, TERM="xterm")
    door = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, env=env, start_new_session=True)
    os.close(slave)
    screen = pyte.Screen(COLUMNS, ROWS)
    stream = pyte.ByteStream(screen)
    received = bytearray()

    def pump(seconds):
        end = time.time() + seconds
        while time.time() < end:
            ready, _, _ = select.select([master], [], [], 0.1)
            if not ready:
                continue
            try:
                data = os.read(master, 65536)
            except OSError:
                return
            received.extend(data)
            stream.feed(data)

    def shows(what, row=None):
        rows = screen.display if row is None else [screen.display[row - 1]]
        return any(what in text for text in rows)

    def wait_for(what, row=None, seconds=20):
        end = time.time() + seconds
        while time.time() < end:
            if shows(what, row):
                pump(0.3)  # the rest of the picture
                return
            pump(0.2)
        fail("the console never showed %r%s" % (what, "" if row is None else " on row %d" % row))

    def fail(why):
        with open(transcript, "wb") as out:
            out.write(received)
        door.kill()
        sys.exit("sysop_console: %s; the screen:\n%s" % (why, "\n".join(screen.display)))

    def key(keys):
        os.write(master, keys.encode("latin-1"))

    wait_for("Please enter your name")
    key("Sysop Sam\r")
    wait_for("PAUSE")
    key(" ")
    wait_for("Play Marlin")
    wait_for("Sysop Sam", row=24)
    wait_for("Time Left :", row=25)
    minutes = int(screen.display[24].split("Time Left :")[1])
    key(F6)
    wait_for("Time Left : %2d" % (minutes - 5), row=25)
    key(F7)
    wait_for("Time Left : %2d" % minutes, row=25)
    key(HOME)
    wait_for("[F6] Take 5 Minutes", row=24)
    key(HOME)
    wait_for("Sysop Sam", row=24)
    key(ALT_D)
    wait_for(">")  # cmd.exe's prompt
    notices = sum(text.count("Type exit to return to the door") for text in screen.display)
    if notices != 1:
        fail("the shell's notice is shown %d times" % notices)
    key("exit\r")
    wait_for("Play Marlin")
    wait_for("Time Left : %2d" % minutes, row=25)
    key(F10)
    wait_for("Chat Mode")
    key("hello there")
    wait_for("hello there")
    key(F9)
    try:
        code = door.wait(timeout=20)
    except subprocess.TimeoutExpired:
        fail("F9 did not end the door")
    pump(0.5)
    with open(transcript, "wb") as out:
        out.write(received)
    if code != 0:
        sys.exit("sysop_console: the door ended with %d after F9" % code)


main()
