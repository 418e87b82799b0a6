#!/usr/bin/env python3
"""A link that splits keys: runs a command on a pseudo-terminal of its own and
copies the emulator's bytes to it, holding everything that follows an ESC
for HOLD milliseconds (as a serial or web console, a relay or a loaded hop
can); the command's output goes back unchanged. The window size is passed
on.

  relay.py HOLD COMMAND...
"""
import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time
import tty


def main():
    hold = int(sys.argv[1]) / 1000.0
    command = sys.argv[2:]
    size = fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)
    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, size)
        os.execvp(command[0], command)
    fcntl.ioctl(master, termios.TIOCSWINSZ, size)
    tty.setraw(0)
    queue = b""  # bytes from the emulator not yet passed on
    due = 0.0  # when the bytes after the last ESC may go
    while True:
        timeout = max(0.0, due - time.monotonic()) if queue else None
        ready, _, _ = select.select([0, master], [], [], timeout)
        if master in ready:
            try:
                data = os.read(master, 4096)
            except OSError:
                break
            if not data:
                break
            os.write(1, data)
        if 0 in ready:
            data = os.read(0, 4096)
            if not data:
                break
            queue += data
        # Up to and including an ESC at once; what follows it waits.
        while queue and time.monotonic() >= due:
            at = queue.find(b"\x1b")
            if at < 0:
                os.write(master, queue)
                queue = b""
                break
            os.write(master, queue[: at + 1])
            queue = queue[at + 1 :]
            due = time.monotonic() + hold
    _, status = os.waitpid(pid, 0)
    sys.exit(os.waitstatus_to_exitcode(status))


main()
