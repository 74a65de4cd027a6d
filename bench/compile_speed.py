#!/usr/bin/env python3
"""Compile speed: a generated program of 20,000 lines compiled by xc to a
module image, beside `luac -p` on a Lua program of the same shape (the same
routines, loops, conditions and calls, line for line). Each tool runs in
turn, round after round, and the figure is the median CPU time (user and
system) of its runs, start-up included for both.

Usage: compile_speed.py --xc XC [--luac luac5.4] [--lines 20000] [--runs 21]"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

PRG = lambda k: [f"FUNCTION F{k}(a, b)", "   LOCAL x := a + b, y := 0, i", "   FOR i := 1 TO 10",
                 "      y += x * i - (a / 2)", "   NEXT", "   IF y > 100", "      y := y - 1", "   ENDIF",
                 f"   QOUT(\"value\", y, {k})", "RETURN y"]
LUA = lambda k: [f"function F{k}(a, b)", "   local x, y = a + b, 0", "   for i = 1, 10 do",
                 "      y = y + x * i - (a / 2)", "   end", "   if y > 100 then", "      y = y - 1", "   end",
                 f"   print(\"value\", y, {k})", "return y end"]


def cpu_time(argv):
    with tempfile.TemporaryFile() as err:
        child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=err)
        _, status, usage = os.wait4(child.pid, 0)
        if os.waitstatus_to_exitcode(status) != 0:
            err.seek(0)
            raise RuntimeError(f"{' '.join(argv)} failed: {err.read().decode().strip()}")
        return usage.ru_utime + usage.ru_stime


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--xc", required=True)
    p.add_argument("--luac", default="luac5.4")
    p.add_argument("--lines", type=int, default=20000)
    p.add_argument("--runs", type=int, default=21)
    a = p.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        paths = {}
        for lang, shape in (("prg", PRG), ("lua", LUA)):
            lines, k = [], 0
            while len(lines) < a.lines:
                k += 1
                lines += shape(k)
            paths[lang] = os.path.join(tmp, "big." + lang)
            with open(paths[lang], "w") as f:
                f.write("\n".join(lines[:a.lines]) + "\n")
        ours, lua = [], []
        for _ in range(a.runs):
            ours.append(cpu_time([a.xc, paths["prg"], "-o", os.path.join(tmp, "big.xo")]))
            lua.append(cpu_time([a.luac, "-p", paths["lua"]]))
        o, l = statistics.median(ours), statistics.median(lua)
        print(f"compile {a.lines:,} lines   xc {o * 1000:7.1f} ms   luac -p {l * 1000:7.1f} ms   xc/luac {o / l:5.2f}")
        return 0


if __name__ == "__main__":
    sys.exit(main())
