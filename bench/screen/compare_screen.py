#!/usr/bin/env python3
"""The screen benchmark, beside a curses program doing the same (peer.c):

  (a) 100,000 @ r,c SAY of 10 characters at pseudo-random places with
      DISPBEGIN/DISPEND around each 1,000, on a pseudo-terminal: the CPU
      time of ours over the peer's (median of several runs taken in turns;
      the time of a program that draws nothing is taken off each);
  (b) the bytes sent for a redraw where one cell changed;
  (c) the bytes of drawing a whole 80x25 screen, over the peer's.

Each program runs on its own pseudo-terminal of 25 rows and 80 columns with
TERM=xterm-256color, and everything it writes is read and counted. The
bytes of (b) and (c) are differences between two runs (with and without
the change, with and without the drawing), so the start and the end of a
program do not count.
"""
import argparse
import fcntl
import os
import pty
import statistics
import struct
import subprocess
import sys
import tempfile
import termios

HERE = os.path.dirname(os.path.abspath(__file__))


def run_on_pty(argv):
    """Runs argv on a new pseudo-terminal; answers (CPU seconds, bytes written)."""
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        try:
            os.execv(argv[0], argv)
        finally:
            os._exit(127)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    total = 0
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        total += len(chunk)
    _, status, usage = os.wait4(pid, 0)
    os.close(fd)
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{' '.join(argv)} failed with {status}")
    return usage.ru_utime + usage.ru_stime, total


def median_cpu(argvs, runs):
    times = [[] for _ in argvs]
    for _ in range(runs):
        for i, argv in enumerate(argvs):
            times[i].append(run_on_pty(argv)[0])
    return [statistics.median(t) for t in times]


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--xrt", required=True)
    p.add_argument("--xc", required=True)
    p.add_argument("--peer", required=True, help="the curses program built from peer.c")
    p.add_argument("--runs", type=int, default=5)
    a = p.parse_args()
    work = tempfile.mkdtemp(prefix="xrt-screen-bench-")
    images = {}
    for name in ("say", "full", "empty"):
        image = os.path.join(work, name + ".xo")
        subprocess.run([a.xc, os.path.join(HERE, name + ".prg"), "-o", image], check=True)
        images[name] = image
    ours = lambda name, *args: [a.xrt, images[name], *(["--", *args] if args else [])]
    peer = lambda mode: [a.peer, mode]

    empty_ours, empty_peer, say_ours, say_peer = median_cpu(
        [ours("empty"), peer("empty"), ours("say"), peer("say")], a.runs)
    t_ours, t_peer = max(say_ours - empty_ours, 1e-6), max(say_peer - empty_peer, 1e-6)
    _, b_empty_ours = run_on_pty(ours("empty"))
    _, b_full_ours = run_on_pty(ours("full"))
    _, b_one_ours = run_on_pty(ours("full", "onecell"))
    _, b_empty_peer = run_on_pty(peer("empty"))
    _, b_full_peer = run_on_pty(peer("full"))
    _, b_one_peer = run_on_pty(peer("onecell"))
    one_ours, one_peer = b_one_ours - b_full_ours, b_one_peer - b_full_peer
    full_ours, full_peer = b_full_ours - b_empty_ours, b_full_peer - b_empty_peer

    print("screen benchmark (pseudo-terminal 80x25, TERM=xterm-256color)")
    print(f"  (a) 100,000 @ SAY     ours {t_ours:8.3f} s   curses {t_peer:8.3f} s   ratio {t_ours / t_peer:5.2f}  (goal <= 1.0)")
    print(f"  (b) one-cell redraw   ours {one_ours:8d} B   curses {one_peer:8d} B   (goal <= 32 B)")
    print(f"  (c) full redraw       ours {full_ours:8d} B   curses {full_peer:8d} B   ratio {full_ours / max(full_peer, 1):5.2f}  (goal <= 1.2)")
    ok = t_ours <= t_peer and one_ours <= 32 and full_ours <= 1.2 * full_peer
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
