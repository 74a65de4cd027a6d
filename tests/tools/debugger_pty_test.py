#!/usr/bin/env python3
"""The line debugger driven through a pty: a breakpoint by file and line, one
by routine, steps into, over and out, the call stack, a frame's locals,
statics and privates, expressions in the frame's scope, a watch, ALTD(),
the break on errors and continue; the transcript must match.
Usage: debugger_pty_test.py XRT"""
import os
import pty
import select
import sys
import tempfile
import time

PROGRAM = """\
STATIC sCount := 0

PROCEDURE Main
   LOCAL nTotal := 0, i
   PRIVATE cName := "demo"
   FOR i := 1 TO 2
      nTotal += Square(i)
   NEXT
   ? "total", nTotal
   ALTD()
   ? "after", sCount
   ? nTotal + "x"
RETURN

FUNCTION Square(n)
   LOCAL r := n * n
   sCount++
RETURN r
"""

# (command typed at the prompt, transcript expected up to the next prompt)
SCRIPT = [
    (None, "stopped (step) at prog.prg:4 in MAIN\n4\t   LOCAL nTotal := 0, i\n"),
    ("break prog.prg:17", "breakpoint 1 at PROG.PRG:17\n"),
    ("break error", "breakpoint on errors\n"),
    ("next", "stopped (step) at prog.prg:5 in MAIN\n5\t   PRIVATE cName := \"demo\"\n"),
    ("step", "stopped (step) at prog.prg:6 in MAIN\n6\t   FOR i := 1 TO 2\n"),
    ("step", "stopped (step) at prog.prg:7 in MAIN\n7\t      nTotal += Square(i)\n"),
    ("step", "stopped (step) at prog.prg:16 in SQUARE\n16\t   LOCAL r := n * n\n"),
    ("where", "#0  prog.prg:16 in SQUARE\n#1  prog.prg:7 in MAIN\n"),
    ("continue", "stopped (breakpoint) at prog.prg:17 in SQUARE\n17\t   sCount++\n"),
    ("locals", "local  N = 1\nlocal  R = 1\nstatic SCOUNT = 0\npublic GETLIST = {}\n"),
    ("print n * 10 + r", "11\n"),
    ("frame 1", "#1  prog.prg:7 in MAIN\n"),
    ("locals", "local  NTOTAL = 0\nlocal  I = 1\nprivate CNAME = \"demo\"\npublic GETLIST = {}\n"),
    ("print cName + \"!\" + STR(i, 2)", "\"demo! 1\"\n"),
    ("watch nTotal", "watch 1: nTotal\n"),
    ("out", "stopped (step) at prog.prg:8 in MAIN\n8\t   NEXT\nwatch 1: nTotal = 1\n"),
    ("delete 1", ""),
    ("break Square", "breakpoint 2 at SQUARE\n"),
    ("continue", "stopped (breakpoint) at prog.prg:16 in SQUARE\n16\t   LOCAL r := n * n\nwatch 1: nTotal = cannot evaluate: nTotal\n"),
    ("unwatch 1", ""),
    ("print nosuch + 1", "cannot evaluate: nosuch + 1\n"),
    ("continue", "total          5\nstopped (ALTD()) at prog.prg:10 in MAIN\n10\t   ALTD()\n"),
    ("continue", "after          2\nstopped (error: Error de argumento +) at prog.prg:12 in MAIN\n12\t   ? nTotal + \"x\"\n"),
    ("quit", "the program ends\n"),
]


def main():
    xrt = os.path.abspath(sys.argv[1])
    folder = tempfile.mkdtemp()
    with open(os.path.join(folder, "prog.prg"), "w") as f:
        f.write(PROGRAM)
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.execv(xrt, [xrt, "--debug", "prog.prg"])
    buffer = b""

    def until_prompt(seconds=10):
        nonlocal buffer
        end = time.time() + seconds
        while b"(xdbg) " not in buffer and time.time() < end:
            r, _, _ = select.select([fd], [], [], 0.1)
            if r:
                try:
                    chunk = os.read(fd, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                buffer += chunk
        text, _, buffer = buffer.partition(b"(xdbg) ")
        return text.decode("utf-8", "replace").replace("\r\n", "\n")

    failed = 0
    for command, expected in SCRIPT:
        if command is not None:
            os.write(fd, (command + "\n").encode())
        got = until_prompt()
        if command is not None and got.startswith(command + "\n"):
            got = got[len(command) + 1:]  # the terminal's echo of the command
        if got != expected:
            print(f"after {command!r}:\n  expected {expected!r}\n  got      {got!r}")
            failed += 1
    _, status = os.waitpid(pid, 0)
    code = os.waitstatus_to_exitcode(status)
    if code != 1:
        print(f"quit ended the program with {code}, expected 1")
        failed += 1
    print("debugger transcript:", "ok" if not failed else f"{failed} differences")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
