#!/usr/bin/env python3
"""Runs each workload in this runtime, Lua 5.4 and Python 3, side by side.

Each workload is a whole program (bench/programs/NAME.xasm, bench/lua/NAME.lua,
bench/python/NAME.py) that prints one result; bench/prg/NAME.prg is the same
program in the xBase language, compiled by xc and run beside its assembly
version. A workload with no assembly version (the language's own idioms:
FOR ... NEXT, `%`, a block with a parameter) is measured from its source
alone. The time of a run is its CPU time minus the median time of an empty
program in the same tool, so process start-up is not counted; the figure is
the median of several runs, taken in turns with the peers' runs so that a
busy moment of the machine falls on every tool alike. The peak memory of
each run (its largest resident set) is printed beside the times.

The start-up row is the CPU time, page faults and peak memory of a whole
process that prints one line and ends, beside `lua -e ''`.

With --xc the compile speed is measured too: a generated program of 100,000
lines compiled by xc, beside luac -p and Python's compile() of programs of
the same shape.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WORKLOADS = ["fib", "loop", "append", "strval", "arraysum", "blockeval", "macro", "sortnum", "sortstr", "nested", "nested2x", "send", "substr",
             "forloop", "modloop", "blockparam", "arrayfor", "arrayput"]
STARTUP_RUNS = 101


def run_once(argv, usage_out=None):
    """The CPU time (user and system) the program took, and its output. CPU
    time, unlike wall time, leaves out the moments a busy host takes the
    processor away. The resource usage of the run goes to usage_out."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        child = subprocess.Popen(argv, stdout=out, stderr=err)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        if child.returncode != 0:
            raise RuntimeError(f"{' '.join(argv)} failed ({child.returncode}): {err.read().decode().strip()}")
        if usage_out is not None:
            usage_out.append(usage)
        return usage.ru_utime + usage.ru_stime, out.read().decode().strip()


def timed(argv, runs):
    return side_by_side([argv], runs)[0]


def side_by_side(argvs, runs, usages=None):
    """Runs the commands in turn, round after round, so that a change in the
    machine's load falls on all of them alike; answers (median time, output)
    for each. With usages (a list of lists, one per command) the resource
    usage of every run is kept."""
    times = [[] for _ in argvs]
    outs = [""] * len(argvs)
    for _ in range(runs):
        for k, argv in enumerate(argvs):
            took, outs[k] = run_once(argv, usages[k] if usages else None)
            times[k].append(took)
    return [(statistics.median(t), o) for t, o in zip(times, outs)]


TIME = "/usr/bin/time"


def peak_mb(argv, runs=3):
    """The median peak resident set of a few runs, in MB, or nan without
    /usr/bin/time. A child started from this script counts the script's own
    pages in its peak until it replaces itself with the program, so the
    program is started from the small time tool instead."""
    if not os.path.exists(TIME):
        return float("nan")
    peaks = []
    for _ in range(runs):
        with tempfile.NamedTemporaryFile() as report:
            subprocess.run([TIME, "-o", report.name, "-f", "%M"] + argv, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            peaks.append(int(open(report.name).read().split()[-1]))
    return statistics.median(peaks) / 1024


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--xrt", required=True)
    p.add_argument("--xasm", required=True)
    p.add_argument("--xc")
    p.add_argument("--luac", default="luac5.4")
    p.add_argument("--lua", default="lua5.4")
    p.add_argument("--python", default=sys.executable)
    p.add_argument("--runs", type=int, default=11)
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
    empties = side_by_side([[a.xrt, empty["xasm"] + ".xo"], [a.lua, empty["lua"]], [a.python, empty["py"]]], a.runs)
    base = {"ours": empties[0][0], "lua": empties[1][0], "python": empties[2][0]}

    startup(a, empty)
    print()
    print(f"{'workload':<10} {'ours s':>8} {'prg s':>8} {'lua s':>8} {'python s':>9} {'ours/lua':>9} {'ours/py':>8}"
          f" {'ours MB':>8} {'lua MB':>7}  results agree")
    for w in a.workloads:
        src = os.path.join(HERE, "programs", w + ".xasm")
        source = os.path.join(HERE, "prg", w + ".prg")
        if os.path.exists(src):
            image = os.path.join(tmp, w + ".xo")
            subprocess.run([a.xasm, src, "-o", image], check=True)
        elif a.xc and os.path.exists(source):
            image = None  # measured from its source alone
        else:
            continue
        compiled = None
        if a.xc and os.path.exists(source):
            compiled = os.path.join(tmp, w + ".prg.xo")
            subprocess.run([a.xc, source, "-o", compiled], check=True)
        mine_argv, lua_argv = [a.xrt, image or compiled], [a.lua, os.path.join(HERE, "lua", w + ".lua")]
        (ours, r1), (lua, r2), (py, r3) = side_by_side(
            [mine_argv, lua_argv, [a.python, os.path.join(HERE, "python", w + ".py")]], a.runs)
        prg, r4 = float("nan"), r1
        if image and compiled:
            prg, r4 = timed([a.xrt, compiled], a.runs)
            prg -= base["ours"]
        ours, lua, py = ours - base["ours"], lua - base["lua"], py - base["python"]
        if not image:
            prg, ours = ours, float("nan")
        mine = ours if image else prg
        agree = "yes" if float(r1) == float(r2) == float(r3) == float(r4) else f"no ({r1} / {r4} / {r2} / {r3})"
        print(f"{w:<10} {ours:8.3f} {prg:8.3f} {lua:8.3f} {py:9.3f} {mine / lua:9.2f} {mine / py:8.2f}"
              f" {peak_mb(mine_argv):8.1f} {peak_mb(lua_argv):7.1f}  {agree}")
    if a.xc:
        compile_speed(a, tmp)


def startup(a, empty):
    """A program that prints one line and ends, beside `lua -e ''`: the whole
    process, its CPU time (median), page faults and peak memory."""
    hello = empty["xasm"] + ".hello.xasm"
    with open(hello, "w") as f:
        f.write("proc MAIN\n frame 0 0\n pushfunc QOUT\n pushstr \"Hello\"\n do 1\n endproc\nend\n")
    subprocess.run([a.xasm, hello, "-o", hello + ".xo"], check=True)
    usages = [[], []]
    runs = max(a.runs, STARTUP_RUNS)
    (ours, _), (lua, _) = side_by_side([[a.xrt, hello + ".xo"], [a.lua, "-e", ""]], runs, usages)
    faults = [statistics.median(u.ru_minflt + u.ru_majflt for u in k) for k in usages]
    print(f"{'start-up':<10} {'ours ms':>8} {'lua ms':>8} {'ours/lua':>9} {'faults':>7} {'lua':>5}"
          f" {'ours MB':>8} {'lua MB':>7}")
    print(f"{'hello':<10} {ours * 1000:8.2f} {lua * 1000:8.2f} {ours / lua:9.2f} {faults[0]:7.0f} {faults[1]:5.0f}"
          f" {peak_mb([a.xrt, hello + '.xo']):8.1f} {peak_mb([a.lua, '-e', '']):7.1f}")


def compile_speed(a, tmp):
    """100,000 lines of the same shape in each language, compiled only."""
    shapes = {
        "prg": lambda k: [f"FUNCTION F{k}(a, b)", "   LOCAL x := a + b, y := 0, i", "   FOR i := 1 TO 10",
                          "      y += x * i - (a / 2)", "   NEXT", "   IF y > 100", "      y := y - 1", "   ENDIF",
                          f"   QOUT(\"value\", y, {k})", "RETURN y"],
        "lua": lambda k: [f"function F{k}(a, b)", "   local x, y = a + b, 0", "   for i = 1, 10 do",
                          "      y = y + x * i - (a / 2)", "   end", "   if y > 100 then", "      y = y - 1", "   end",
                          f"   print(\"value\", y, {k})", "return y end"],
        "py": lambda k: [f"def F{k}(a, b):", "   x = a + b; y = 0", "   for i in range(1, 11):",
                         "      y += x * i - (a / 2)", "   pass", "   if y > 100:", "      y = y - 1", "   pass",
                         f"   print(\"value\", y, {k})", "   return y"],
    }
    paths = {}
    for lang, shape in shapes.items():
        lines = []
        k = 0
        while len(lines) < 100000:
            k += 1
            lines += shape(k)
        paths[lang] = os.path.join(tmp, "big." + lang)
        with open(paths[lang], "w") as f:
            f.write("\n".join(lines) + "\n")
    ours = timed([a.xc, paths["prg"], "-o", os.path.join(tmp, "big.xo")], a.runs)[0]
    lua = timed([a.luac, "-p", paths["lua"]], a.runs)[0]
    py = timed([a.python, "-c", f"compile(open({paths['py']!r}).read(), 'big.py', 'exec')"], a.runs)[0]
    print()
    print(f"{'compile 100,000 lines':<22} {'xc s':>8} {'luac -p s':>10} {'compile() s':>12} {'xc/luac':>8} {'xc/py':>7}")
    print(f"{'':<22} {ours:8.3f} {lua:10.3f} {py:12.3f} {ours / lua:8.2f} {ours / py:7.2f}")


if __name__ == "__main__":
    main()
