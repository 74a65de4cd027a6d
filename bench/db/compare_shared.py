#!/usr/bin/env python3
"""Sorting and shared appends beside SQLite.

- A sorted copy of the 200,000-record customers table by NAME (__DBSORT)
  against SQLite's CREATE INDEX on the same column, and the sort of a
  2,000,000-record table (the same records ten times) for the growth.
- 8 processes x N appends to one shared table (memo field in FPT), each
  record committed (DBCOMMIT, flushed to disk) against SQLite WAL with
  synchronous=FULL, and written as the area moves on against NORMAL.
- With --xrt and --xasm, the scans of the DBF benchmark over both tables.
Usage: compare_shared.py --xdot XDOT [--xrt XRT --xasm XASM] [--data DIR] [--appends N]
"""
import argparse
import os
import statistics
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SHARED = os.path.abspath(os.path.join(HERE, "..", "..", "..", "shared", "bench"))
PY = "/usr/bin/python3"


def timed(argv, cwd, runs=3, prepare=None):
    times, peak = [], 0
    for _ in range(runs):
        if prepare:
            prepare()
        start = time.perf_counter()
        r = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, cwd=cwd, capture_output=True, text=True)
        times.append(time.perf_counter() - start)
        if r.returncode != 0:
            raise RuntimeError(f"{' '.join(argv)}: {r.stderr[-400:]}")
        peak = max(peak, int(r.stderr.strip().splitlines()[-1]))
    return statistics.median(times), peak


def remove(*paths):
    for p in paths:
        if os.path.exists(p):
            os.remove(p)


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--xdot", required=True)
    p.add_argument("--data", default="build/bench-data")
    p.add_argument("--shared", default=SHARED)
    p.add_argument("--appends", type=int, default=10000)
    p.add_argument("--xrt", help="with --xasm: also the scans at 200,000 and 2,000,000 records")
    p.add_argument("--xasm")
    a = p.parse_args()
    a.shared = os.path.abspath(a.shared)  # the peers run inside the data folder
    data = os.path.abspath(a.data)
    xdot = os.path.abspath(a.xdot)
    os.makedirs(data, exist_ok=True)
    if not os.path.exists(os.path.join(data, "customers.dbf")):
        subprocess.run([PY, os.path.join(a.shared, "gen_dbf.py"), os.path.join(data, "customers.dbf")], check=True)
    if not os.path.exists(os.path.join(data, "customers.csv")):
        subprocess.run([PY, os.path.join(a.shared, "gen_inputs.py"), data], check=True, capture_output=True)

    # Sorting.
    sort = ['DBUSEAREA(.T., "DBFNTX", "{t}", , .F., .T.)', '__DBSORT("sorted", {{"NAME"}})']
    def sort_argv(t):
        return [xdot] + sum([["-e", e.format(t=t)] for e in sort], [])
    ours, ours_peak = timed(sort_argv("customers"), data, prepare=lambda: remove(os.path.join(data, "sorted.dbf")))
    db = os.path.join(data, "index.sqlite")
    if not os.path.exists(db):
        subprocess.run(["sqlite3", db, f".read {os.path.join(a.shared, 'schema.sql')}", ".mode csv",
                        ".import --skip 1 customers.csv customers"], cwd=data, check=True)
    sq, _ = timed(["sqlite3", db, "CREATE INDEX i ON customers(name)"], data,
                  prepare=lambda: subprocess.run(["sqlite3", db, "DROP INDEX IF EXISTS i"], check=True))
    big = os.path.join(data, "big.dbf")
    if not os.path.exists(big):
        # The customers table may not be open while __DBAPP opens it shared.
        subprocess.run([xdot, "-e", 'DBUSEAREA(.T., "DBFNTX", "customers", , .T., .T.)', "-e",
                        'DBCREATE("big", DBSTRUCT())', "-e", "DBCLOSEAREA()", "-e",
                        'DBUSEAREA(.T., "DBFNTX", "big", , .F.)', "-e",
                        'AEVAL(ARRAY(10), {|| __DBAPP("customers")})'], cwd=data, check=True, capture_output=True)
        out = subprocess.run([xdot, "-e", 'DBUSEAREA(.T., "DBFNTX", "big", , .T., .T.)', "-e", "LASTREC()"],
                             cwd=data, check=True, capture_output=True, text=True).stdout.split()
        if out[-1] != "2000000":
            os.remove(big)
            raise RuntimeError(f"big.dbf has {out[-1]} records, not 2000000")
    ours_big, big_peak = timed(sort_argv("big"), data, runs=1, prepare=lambda: remove(os.path.join(data, "sorted.dbf")))
    print(f"sorted copy by NAME, 200,000 records  {ours * 1000:7.0f} ms  peak {ours_peak / 1024:6.1f} MiB")
    print(f"sqlite CREATE INDEX on name            {sq * 1000:7.0f} ms")
    print(f"sorted copy by NAME, 2,000,000 records {ours_big * 1000:7.0f} ms  peak {big_peak / 1024:6.1f} MiB")
    print(f"sort: {ours / sq:.3f} of sqlite CREATE INDEX (target 0.5); 10x records: {ours_big / ours:.1f}x time "
          f"(n log n predicts {10 * 21 / 17.6:.1f}x); {(big_peak - ours_peak) * 1024 / 1.8e6:.0f} bytes per record")

    # The scans at 200,000 and 2,000,000 records: time linear, peak memory flat.
    if a.xrt and a.xasm:
        for name in ("scan_eval", "scan_skip"):
            text = open(os.path.join(HERE, name + ".xasm")).read()
            for table in ("customers", "big"):
                obj = os.path.join(data, f"{name}_{table}.xo")
                src = os.path.join(data, f"{name}_{table}.xasm")
                with open(src, "w") as f:
                    f.write(text.replace('"customers"', f'"{table}"'))
                subprocess.run([os.path.abspath(a.xasm), src, "-o", obj], check=True)
            small, small_peak = timed([os.path.abspath(a.xrt), f"{name}_customers.xo"], data)
            large, large_peak = timed([os.path.abspath(a.xrt), f"{name}_big.xo"], data)
            print(f"{name}: 200,000 records {small * 1000:6.0f} ms peak {small_peak / 1024:5.1f} MiB; "
                  f"2,000,000 records {large * 1000:6.0f} ms peak {large_peak / 1024:5.1f} MiB; "
                  f"10x records: {large / small:.1f}x time")

    # Shared appends.
    n = a.appends
    for sync, commit in (("FULL", "DBCOMMIT()"), ("NORMAL", "")):
        name = "shared" + sync.lower()
        remove(os.path.join(data, name + ".dbf"), os.path.join(data, name + ".fpt"))
        subprocess.run([xdot, "-e", f'DBCREATE("{name}", {{{{"W","N",3,0}},{{"I","N",8,0}},'
                        f'{{"NAME","C",30,0}},{{"NOTES","M",10,0}}}}, "DBFCDX")'], cwd=data, check=True)
        body = f", {commit}" if commit else ""
        expr = (f'(DBUSEAREA(.T., "DBFCDX", "{name}", , .T.), AEVAL(ARRAY({n}), {{|x, i| DBAPPEND(), '
                f'FIELD->W := W_, FIELD->I := i, FIELD->NAME := "writer" + STR(W_), '
                f'FIELD->NOTES := REPLICATE("n", 80 + i % 40){body}}}), DBCLOSEAREA())')
        start = time.perf_counter()
        procs = [subprocess.Popen([xdot, "-e", f"W_ := {w}", "-e", expr], cwd=data, stdout=subprocess.DEVNULL)
                 for w in range(1, 9)]
        for q in procs:
            q.wait()
        ours = time.perf_counter() - start
        out = subprocess.run([xdot, "-e", f'DBUSEAREA(.T., "DBFCDX", "{name}", , , .T.)', "-e", "LASTREC()"],
                             cwd=data, capture_output=True, text=True).stdout.split()
        start = time.perf_counter()
        r = subprocess.run(["bash", os.path.join(a.shared, "concurrent.sh"), os.path.join(data, "cc.sqlite"), sync,
                            "8", str(n), PY], capture_output=True, text=True)
        theirs = time.perf_counter() - start
        print(f"8 x {n} appends, {'commit each' if commit else 'no flush'}: {ours:6.2f} s, {out[-1]} records; "
              f"sqlite WAL {sync}: {theirs:6.2f} s ({r.stdout.strip()}); ratio {ours / theirs:.3f}")


if __name__ == "__main__":
    main()
