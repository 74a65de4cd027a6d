#!/usr/bin/env python3
"""Runs each workload in this runtime, Lua 5.4 and Python 3, side by side.

Each workload is a whole program (bench/programs/NAME.xasm, bench/lua/NAME.lua,
bench/python/NAME.py) that prints one result. The time of a run is its wall
time minus the median time of an empty program in the same tool, so process
start-up is not counted; the figure is the median of several runs.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WORKLOADS = ["fib", "loop", "append", "strval", "arraysum", "blockeval", "macro", "sortnum", "sortstr", "nested", "nested2x", "send", "substr"]


def timed(argv, runs):
    times, out = [], ""
    for _ in range(runs):
        start = time.perf_counter()
        done = subprocess.run(argv, capture_output=True, text=True)
        times.append(time.perf_counter() - start)
        if done.returncode != 0:
            raise RuntimeError(f"{' '.join(argv)} failed ({done.returncode}): {done.stderr.strip()}")
        out = done.stdout.strip()
    return statistics.median(times), out


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--xrt", required=True)
    p.add_argument("--xasm", required=True)
    p.add_argument("--lua", default="lua5.4")
    p.add_argument("--python", default=sys.executable)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("workloads", nargs="*", default=WORKLOADS)
    a = p.parse_args()

    tmp = tempfile.mkdtemp(prefix="xrt-bench-")
    empty = {}
    for name, src in {"xasm": "proc MAIN\n endproc\nend\n", "lua": "", "py": ""}.items():
        path = os.path.join(tmp, "empty." + name)
        with open(path, "w") as f:
            f.write(src)
        empty[name] = path
    subprocess.run([a.xasm, empty["xasm"], "-o", empty["xasm"] + ".xo"], check=True)
    base = {
        "ours": timed([a.xrt, empty["xasm"] + ".xo"], a.runs)[0],
        "lua": timed([a.lua, empty["lua"]], a.runs)[0],
        "python": timed([a.python, empty["py"]], a.runs)[0],
    }

    print(f"{'workload':<10} {'ours s':>8} {'lua s':>8} {'python s':>9} {'ours/lua':>9} {'ours/py':>8}  results agree")
    for w in a.workloads:
        src = os.path.join(HERE, "programs", w + ".xasm")
        if not os.path.exists(src):
            continue
        image = os.path.join(tmp, w + ".xo")
        subprocess.run([a.xasm, src, "-o", image], check=True)
        ours, r1 = timed([a.xrt, image], a.runs)
        lua, r2 = timed([a.lua, os.path.join(HERE, "lua", w + ".lua")], a.runs)
        py, r3 = timed([a.python, os.path.join(HERE, "python", w + ".py")], a.runs)
        ours, lua, py = ours - base["ours"], lua - base["lua"], py - base["python"]
        agree = "yes" if float(r1) == float(r2) == float(r3) else f"no ({r1} / {r2} / {r3})"
        print(f"{w:<10} {ours:8.3f} {lua:8.3f} {py:9.3f} {ours / lua:9.2f} {ours / py:8.2f}  {agree}")


if __name__ == "__main__":
    main()
