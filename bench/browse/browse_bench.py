#!/usr/bin/env python3
"""Browse benchmark: a TBROWSEDB over a 1,000,000-record indexed table in a
pseudo-terminal opens, pages down 100 times, goes to the bottom and to the
top; each key must be answered in under 50 ms and read no more than the
records shown plus one page. MEMOEDIT over a 1 MB memo answers 169 keys.

Usage: browse_bench.py XRT [RECORDS]
"""
import fcntl
import os
import pty
import struct
import termios
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
XRT = os.path.abspath(sys.argv[1])
COUNT = sys.argv[2] if len(sys.argv) > 2 else "1000000"


def in_pty(folder, program, cols=100, rows=30):
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.environ["TERM"] = "xterm-256color"
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        os.execv(XRT, [XRT, program])
    sent = 0
    while True:
        try:
            data = os.read(fd, 65536)
        except OSError:
            break
        if not data:
            break
        sent += len(data)
    os.waitpid(pid, 0)
    return sent


def main():
    with tempfile.TemporaryDirectory() as folder:
        for f in ("make_table.prg", "run_browse.prg", "run_memo.prg"):
            shutil.copy(os.path.join(HERE, f), folder)
        t = time.time()
        subprocess.run([XRT, "make_table.prg", "--", COUNT], cwd=folder, check=True, stdin=subprocess.DEVNULL)
        print(f"table of {COUNT} records and its index built in {time.time() - t:.1f} s")
        in_pty(folder, "run_browse.prg")
        lines = open(os.path.join(folder, "results.txt")).read().split("\n")
        rows = int(lines[0].split()[1])
        print(f"browse over {lines[0].split()[3]} records, {rows} rows shown")
        results = [l.split() for l in lines[1:] if l]
        worst = max(float(r[1]) for r in results)
        most = max(int(r[2]) for r in results)
        pgdn = [float(r[1]) for r in results if r[0] == "pgdn"]
        for r in results:
            if r[0] != "pgdn":
                print(f"  {r[0]:7} {float(r[1]):7.1f} ms  {r[2]:>4} records")
        print(f"  pgdn x{len(pgdn)}: mean {sum(pgdn) / len(pgdn):.1f} ms, worst {max(pgdn):.1f} ms")
        print(f"browse: worst key {worst:.1f} ms (limit 50), most records read by a key {most} "
              f"(limit {2 * rows}: {rows} shown + a page)")
        ok = worst < 50 and most <= 2 * rows
        # Typed-ahead keys are answered at once only when standard output is
        # no terminal; the editor's work is the same either way.
        # Standard input stays open (and empty) so that the editor waits.
        p = subprocess.Popen([XRT, "run_memo.prg"], cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
        p.wait(timeout=120)
        p.stdin.close()
        memo = dict(l.split() for l in open(os.path.join(folder, "results_memo.txt")) if l.strip())
        per_key = float(memo["seconds"]) * 1000 / int(memo["keys"])
        print(f"memoedit: {int(memo['bytes'])} bytes, {memo['keys']} keys in {float(memo['seconds']):.2f} s "
              f"({per_key:.1f} ms a key, load and save included), edits kept: {memo['edited']}")
        return 0 if ok and memo["edited"] == "yes" else 1


if __name__ == "__main__":
    sys.exit(main())
