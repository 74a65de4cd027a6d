#!/usr/bin/env python3
"""The dot prompt at a terminal (a pty): what the screen shows.

Each case types its input, lets the prompt answer, and replays the bytes
written to the terminal on a small screen model (carriage return, line
feed, erase to the end of the line, cursor right), then compares the screen
lines and the exit code.
Usage: xdot_pty_test.py XDOT"""
import os
import pty
import re
import select
import sys
import time


def screen(data):
    """The lines a terminal shows after `data`, trailing blanks dropped."""
    lines, row, col = [[]], 0, 0
    i = 0
    text = data.decode("utf-8", "replace")
    while i < len(text):
        c = text[i]
        m = re.match(r"\x1b\[(\d*)([A-Za-z])", text[i:])
        if m:
            n = int(m.group(1) or "1")
            if m.group(2) == "K":
                del lines[row][col:]
            elif m.group(2) == "C":
                col += n
            i += len(m.group(0))
            continue
        if c == "\r":
            col = 0
        elif c == "\n":
            row += 1
            if row == len(lines):
                lines.append([])
        else:
            line = lines[row]
            while len(line) < col:
                line.append(" ")
            if col < len(line):
                line[col] = c
            else:
                line.append(c)
            col += 1
        i += 1
    return ["".join(l).rstrip() for l in lines]


def run(xdot, steps):
    """Types each step (text, then waits for the prompt to settle); answers
    (screen lines, exit code)."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(xdot, [xdot])
    out = b""

    def drain(seconds):
        nonlocal out
        end = time.time() + seconds
        while time.time() < end:
            r, _, _ = select.select([fd], [], [], 0.05)
            if r:
                try:
                    chunk = os.read(fd, 4096)
                except OSError:
                    return False
                if not chunk:
                    return False
                out += chunk
                end = max(end, time.time() + 0.3)
        return True

    drain(1.0)
    for text in steps:
        os.write(fd, text.encode())
        drain(0.5)
    # The last step ends the prompt: read to the end of its output (the pty
    # reports an error once the child is gone), then collect its status.
    end = time.time() + 30
    while time.time() < end:
        r, _, _ = select.select([fd], [], [], 0.2)
        if r:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return screen(out), os.waitstatus_to_exitcode(status)


CASES = [
    # id, typed steps, lines the screen must show in this order, exit code
    ("qqout stays visible", ['?? "a"\n', "QUIT\n"], [". ?? \"a\"", "a", ". QUIT"], 0),
    ("pasted lines all run", ["x := 1\ny := x + 1\n? x + y\n", "QUIT\n"], ["         3", ". QUIT"], 0),
    ("several statements and a qqout", ['?? "b"\n? "c"\n', "QUIT\n"], ["b", "c", ". QUIT"], 0),
    ("failed line then quit", ["zz\n", "QUIT\n"], [". zz", ". QUIT"], 0),
    ("banner and help", ["HELP\n", "QUIT\n"], ["xdot 0.", ". HELP", "this page", ". QUIT"], 0),
]


def main():
    xdot = os.path.abspath(sys.argv[1])
    failed = 0
    for cid, steps, want, code in CASES:
        lines, got = run(xdot, steps)
        at = 0
        for w in want:  # each wanted text starts a later line than the one before
            while at < len(lines) and not lines[at].startswith(w) and w not in lines[at]:
                at += 1
            if at == len(lines):
                print(f"{cid}: no line with {w!r} (in order) on the screen:\n" + "\n".join(lines))
                failed += 1
                break
            at += 1
        if got != code:
            print(f"{cid}: exit code {got}, expected {code}")
            failed += 1
    print("xdot at a terminal:", "ok" if not failed else f"{failed} failures")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
