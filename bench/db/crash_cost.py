#!/usr/bin/env python3
"""What crash safety costs: the same workloads through two builds, side by
side in one run (this one and one without the journal, given as
--baseline-xdot): 200,000 appends to a table with an NTX order and with a
CDX tag (exclusive use), and 8 processes appending to one shared table with
an NTX order, a CDX tag and a memo field, each record written at once.
Usage: crash_cost.py --xdot XDOT --baseline-xdot XDOT [--records N] [--appends N] [--runs N]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time


def timed(fn, runs):
    times = []
    for _ in range(runs):
        times.append(fn())
    return statistics.median(times)


def exclusive(xdot, folder, driver, records):
    for f in os.listdir(folder):
        os.remove(os.path.join(folder, f))
    order = 'ORDCREATE("ea_n", , "NAME")' if driver == "DBFNTX" else 'ORDCREATE(, "NAME", "NAME")'
    exprs = [f'DBCREATE("ea", {{{{"I","N",8,0}},{{"NAME","C",30,0}}}}, "{driver}")', f'DBUSEAREA(.T., "{driver}", "ea")',
             order, f'AEVAL(ARRAY({records}), {{|x, i| DBAPPEND(), FIELD->I := i, '
             'FIELD->NAME := STR(i * 7919 % 1000003, 10)})', "DBCLOSEAREA()"]
    start = time.perf_counter()
    subprocess.run([xdot] + sum([["-e", e] for e in exprs], []), cwd=folder, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def shared(xdot, folder, driver, appends):
    for f in os.listdir(folder):
        os.remove(os.path.join(folder, f))
    order = 'ORDCREATE("sa_n", , "NAME")' if driver == "DBFNTX" else 'ORDCREATE(, "NAME", "NAME")'
    subprocess.run([xdot, "-e", f'DBCREATE("sa", {{{{"W","N",3,0}},{{"I","N",8,0}},{{"NAME","C",30,0}},'
                    f'{{"NOTES","M",10,0}}}}, "{driver}")', "-e", f'DBUSEAREA(.T., "{driver}", "sa")', "-e", order,
                    "-e", "DBCLOSEAREA()"], cwd=folder, check=True, stdout=subprocess.DEVNULL)
    add = 'ORDLISTADD("sa_n"), ' if driver == "DBFNTX" else ""
    expr = (f'(DBUSEAREA(.T., "{driver}", "sa", , .T.), {add}AEVAL(ARRAY({appends}), {{|x, i| DBAPPEND(), '
            'FIELD->W := W_, FIELD->I := i, FIELD->NAME := STR(W_ * 1000000 + i, 10), '
            'FIELD->NOTES := REPLICATE("n", 80 + i % 40), DBUNLOCK()}), DBCLOSEAREA())')
    start = time.perf_counter()
    procs = [subprocess.Popen([xdot, "-e", f"W_ := {w}", "-e", expr], cwd=folder, stdout=subprocess.DEVNULL)
             for w in range(1, 9)]
    for p in procs:
        p.wait()
    return time.perf_counter() - start


def durable(xdot, folder, appends):
    """8 processes, each record committed one by one with DBJOURNALSYNC(.T.)."""
    for f in os.listdir(folder):
        os.remove(os.path.join(folder, f))
    subprocess.run([xdot, "-e", 'DBCREATE("du", {{"W","N",3,0},{"I","N",8,0},{"NAME","C",30,0},{"NOTES","M",10,0}},'
                    ' "DBFCDX")', "-e", 'DBUSEAREA(.T., "DBFCDX", "du")', "-e", 'ORDCREATE(, "NAME", "NAME")',
                    "-e", "DBCLOSEAREA()"], cwd=folder, check=True, stdout=subprocess.DEVNULL)
    expr = (f'(DBJOURNALSYNC(.T.), DBUSEAREA(.T., "DBFCDX", "du", , .T.), AEVAL(ARRAY({appends}), {{|x, i| DBAPPEND(), '
            'FIELD->W := W_, FIELD->I := i, FIELD->NAME := STR(W_ * 1000000 + i, 10), '
            'FIELD->NOTES := REPLICATE("n", 80 + i % 40), DBCOMMIT(), DBUNLOCK()}), DBCLOSEAREA())')
    start = time.perf_counter()
    procs = [subprocess.Popen([xdot, "-e", f"W_ := {w}", "-e", expr], cwd=folder, stdout=subprocess.DEVNULL)
             for w in range(1, 9)]
    for p in procs:
        p.wait()
    return time.perf_counter() - start


def sqlite_full(folder, appends, shared):
    start = time.perf_counter()
    subprocess.run(["bash", os.path.join(shared, "concurrent.sh"), os.path.join(folder, "cc.sqlite"), "FULL", "8",
                    str(appends), "/usr/bin/python3"], check=True, capture_output=True)
    return time.perf_counter() - start


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--xdot", required=True)
    ap.add_argument("--baseline-xdot", required=True)
    ap.add_argument("--records", type=int, default=200000)
    ap.add_argument("--appends", type=int, default=2000)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--durable", type=int, default=50, help="appends per process committed one by one")
    ap.add_argument("--shared", default=os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "..",
                                                                        "shared", "bench")))
    a = ap.parse_args()
    builds = {"journal": os.path.abspath(a.xdot), "baseline": os.path.abspath(a.baseline_xdot)}
    folder = tempfile.mkdtemp(prefix="xrt_crashcost_")
    try:
        for driver in ("DBFNTX", "DBFCDX"):
            t = {k: timed(lambda x=x: exclusive(x, folder, driver, a.records), a.runs) for k, x in builds.items()}
            print(f"{a.records} appends, {driver} order, exclusive: {t['journal']:6.2f} s, without journal "
                  f"{t['baseline']:6.2f} s, cost {100 * (t['journal'] / t['baseline'] - 1):+5.1f} %")
        for driver in ("DBFNTX", "DBFCDX"):
            t = {k: timed(lambda x=x: shared(x, folder, driver, a.appends), a.runs) for k, x in builds.items()}
            print(f"8 x {a.appends} shared appends, {driver} order and memo: {t['journal']:6.2f} s, without journal "
                  f"{t['baseline']:6.2f} s, cost {100 * (t['journal'] / t['baseline'] - 1):+5.1f} %")
        ours = timed(lambda: durable(builds["journal"], folder, a.durable), a.runs)
        if os.path.exists(os.path.join(a.shared, "concurrent.sh")) and shutil.which("sqlite3"):
            theirs = timed(lambda: sqlite_full(folder, a.durable, a.shared), a.runs)
            print(f"8 x {a.durable} appends committed one by one, DBJOURNALSYNC: {ours:6.2f} s; "
                  f"sqlite WAL synchronous=FULL: {theirs:6.2f} s; ratio {ours / theirs:.2f}")
        else:
            print(f"8 x {a.durable} appends committed one by one, DBJOURNALSYNC: {ours:6.2f} s; "
                  "sqlite skipped (no sqlite3 or shared bench scripts)")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
