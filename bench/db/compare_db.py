#!/usr/bin/env python3
"""Database workloads beside their peers on the shared 200,000-record table.

Generates the data once (python3-dbf through the shared recipe) in DATA, then
runs each workload RUNS times and prints medians, peak memory and ratios:
a full scan summing BALANCE (DBEVAL and a DBSKIP loop) against ogrinfo's SQL
sum and python3-dbfread, and appending the records with a commit against
SQLite's CSV import, an NTX index and a CDX tag on NAME built and sought
against SQLite's CREATE INDEX and prepared lookups (with the index files'
sizes), and both builds again at 2,000,000 records beside SQLite's.
Usage: compare_db.py --xrt XRT --xasm XASM [--data DIR]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SHARED = os.path.abspath(os.path.join(HERE, "..", "..", "..", "shared", "bench"))
PY = "/usr/bin/python3"


def run(argv, cwd, runs):
    times, peak, out = [], 0, ""
    for _ in range(runs):
        start = time.perf_counter()
        r = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, cwd=cwd, capture_output=True, text=True)
        times.append(time.perf_counter() - start)
        if r.returncode != 0:
            raise RuntimeError(f"{' '.join(argv)}: {r.stderr[-400:]}")
        peak = max(peak, int(r.stderr.strip().splitlines()[-1]))
        out = r.stdout.strip()
    return statistics.median(times), peak, out


def run_each(argv, cwd, runs, before):
    """run() with `before` called ahead of every pass."""
    times, peak, out = [], 0, ""
    for _ in range(runs):
        before()
        t, m, out = run(argv, cwd, 1)
        times.append(t)
        peak = max(peak, m)
    return statistics.median(times), peak, out


def sqlite_pages(db):
    """Pages in use: the page count less the free list."""
    r = subprocess.run(["sqlite3", db, "PRAGMA page_count", "PRAGMA freelist_count"], capture_output=True, text=True,
                       check=True)
    total, free = (int(x) for x in r.stdout.split())
    return total - free


def sqlite_page_size(db):
    r = subprocess.run(["sqlite3", db, "PRAGMA page_size"], capture_output=True, text=True, check=True)
    return int(r.stdout.strip())


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--xrt", required=True)
    p.add_argument("--xasm", required=True)
    p.add_argument("--data", default="build/bench-data")
    p.add_argument("--shared", default=SHARED)
    p.add_argument("--runs", type=int, default=3)
    a = p.parse_args()
    data = os.path.abspath(a.data)
    a.shared = os.path.abspath(a.shared)  # the workloads run inside DATA
    os.makedirs(data, exist_ok=True)
    table = os.path.join(data, "customers.dbf")
    if not os.path.exists(table):
        subprocess.run([PY, os.path.join(a.shared, "gen_dbf.py"), table], check=True)
    if not os.path.exists(os.path.join(data, "customers.csv")):
        subprocess.run([PY, os.path.join(a.shared, "gen_inputs.py"), data], check=True, capture_output=True)
    for name in ["scan_eval", "scan_skip", "append", "append_orders", "index_name", "index_big", "seek_name", "cdx_index_name",
                 "cdx_seek_name"]:
        subprocess.run([a.xasm, os.path.join(HERE, name + ".xasm"), "-o", os.path.join(data, name + ".xo")],
                       check=True)
    xrt = os.path.abspath(a.xrt)
    results = {}
    results["scan DBEVAL"] = run([xrt, "scan_eval.xo"], data, a.runs)
    results["scan DBSKIP"] = run([xrt, "scan_skip.xo"], data, a.runs)
    results["ogrinfo SQL sum"] = run(["ogrinfo", "-ro", "-q", "-sql",
                                      "SELECT SUM(BALANCE), COUNT(*) FROM customers", table], data, a.runs)
    results["python3-dbfread"] = run([PY, os.path.join(a.shared, "read_dbfread.py"), table], data, a.runs)

    def fresh_copy():
        for ext in (".dbf", ".dbt", "_name.ntx", "_city.ntx"):
            f = os.path.join(data, "copy" + ext)
            if os.path.exists(f):
                os.remove(f)
    fresh_copy()
    results["append + commit"] = run([xrt, "append.xo"], data, a.runs)
    results["append, two NTX orders"] = run_each([xrt, "append_orders.xo"], data, a.runs, fresh_copy)
    sqlite_times = []
    for _ in range(a.runs):
        db = os.path.join(data, "load.sqlite")
        if os.path.exists(db):
            os.remove(db)
        start = time.perf_counter()
        subprocess.run(["sqlite3", db, f".read {os.path.join(a.shared, 'schema.sql')}", ".mode csv",
                        ".import --skip 1 customers.csv customers"], cwd=data, check=True)
        sqlite_times.append(time.perf_counter() - start)
    results["sqlite CSV import"] = (statistics.median(sqlite_times), 0, "")

    # NTX index on NAME and 100,000 exact seeks beside SQLite's CREATE INDEX
    # and its prepared point lookups (lookups.c) on the loaded table.
    results["NTX index on NAME"] = run([xrt, "index_name.xo"], data, a.runs)
    with open(os.path.join(data, "keys_name.txt"), encoding="latin-1") as f:
        names = [line.rstrip("\n") for line in f if line.strip()]
    with open(os.path.join(data, "keys_fixed.txt"), "w", encoding="latin-1", newline="") as f:
        f.write("".join(n[:30].ljust(30) for n in names))
    results["NTX 100,000 seeks"] = run([xrt, "seek_name.xo"], data, a.runs)
    # The same through a DBFCDX tag on NAME of a copy of the table (the
    # build sets the copy's production flag), and the build again at
    # 2,000,000 records (the table ten times over).
    shutil.copyfile(table, os.path.join(data, "cdxcust.dbf"))

    def fresh_cdx(folder):
        f = os.path.join(folder, "cdxcust.cdx")
        if os.path.exists(f):
            os.remove(f)
        with open(os.path.join(folder, "cdxcust.dbf"), "r+b") as t:
            t.seek(28)
            t.write(b"\0")
    fresh_cdx(data)
    results["CDX tag on NAME"] = run_each([xrt, "cdx_index_name.xo"], data, a.runs, lambda: fresh_cdx(data))
    results["CDX 100,000 seeks"] = run([xrt, "cdx_seek_name.xo"], data, a.runs)
    db = os.path.join(data, "load.sqlite")
    pages_before = sqlite_pages(db)
    index_times = []
    for _ in range(a.runs):
        subprocess.run(["sqlite3", db, "DROP INDEX IF EXISTS i"], check=True)
        start = time.perf_counter()
        subprocess.run(["sqlite3", db, "CREATE INDEX i ON customers(name)"], check=True)
        index_times.append(time.perf_counter() - start)
    results["sqlite CREATE INDEX"] = (statistics.median(index_times), 0, "")
    sqlite_index_small = (sqlite_pages(db) - pages_before) * sqlite_page_size(db)
    lookups = os.path.join(data, "lookups")
    if not os.path.exists(lookups):
        subprocess.run(["cc", "-O2", "-o", lookups, os.path.join(a.shared, "lookups.c"), "-lsqlite3"], check=True)
    results["sqlite 100,000 lookups"] = run([lookups, db, "name", "keys_name.txt", "65536", "1"], data, a.runs)

    # The build's growth: the same records ten times over, in big.dbf beside a
    # SQLite table of the same 2,000,000 rows (both made once).
    big = os.path.join(data, "big.dbf")
    if not os.path.exists(big):
        xdot = os.path.join(os.path.dirname(os.path.dirname(xrt)), "xdot", "xdot")
        subprocess.run([xdot, "-e", 'DBUSEAREA(.T., "DBFNTX", "customers", , .T., .T.)', "-e",
                        'DBCREATE("big", DBSTRUCT())', "-e", "DBCLOSEAREA()", "-e",
                        'DBUSEAREA(.T., "DBFNTX", "big", , .F.)', "-e",
                        'AEVAL(ARRAY(10), {|| __DBAPP("customers")})'], cwd=data, check=True, capture_output=True)
    results["NTX index, 2,000,000"] = run([xrt, "index_big.xo"], data, 1)
    # The CDX tag on a copy of big.dbf in a folder of its own (the program
    # opens cdxcust).
    folder = os.path.join(data, "big")
    os.makedirs(folder, exist_ok=True)
    if not os.path.exists(os.path.join(folder, "cdxcust.dbf")):
        shutil.copyfile(big, os.path.join(folder, "cdxcust.dbf"))
    shutil.copyfile(os.path.join(data, "cdx_index_name.xo"), os.path.join(folder, "cdx_index_name.xo"))
    results["CDX tag, 2,000,000"] = run_each([xrt, "cdx_index_name.xo"], folder, 1, lambda: fresh_cdx(folder))
    bigdb = os.path.join(data, "load_big.sqlite")
    if not os.path.exists(bigdb):
        subprocess.run(["sqlite3", bigdb, f".read {os.path.join(a.shared, 'schema.sql')}",
                        f"ATTACH '{db}' AS s", "BEGIN"] + ["INSERT INTO customers SELECT * FROM s.customers"] * 10 +
                       ["COMMIT"], check=True)
    subprocess.run(["sqlite3", bigdb, "DROP INDEX IF EXISTS i"], check=True)
    start = time.perf_counter()
    subprocess.run(["sqlite3", bigdb, "CREATE INDEX i ON customers(name)"], check=True)
    results["sqlite INDEX 2,000,000"] = (time.perf_counter() - start, 0, "")

    for k, (t, m, out) in results.items():
        print(f"{k:22s} {t * 1000:8.0f} ms  peak {m / 1024:6.1f} MiB  {out.splitlines()[-1] if out else ''}")

    def sqlite_index_bytes(path):
        r = subprocess.run(["sqlite3", path, "SELECT SUM(pgsize) FROM dbstat WHERE name = 'i'"],
                           capture_output=True, text=True)
        return int(r.stdout.strip()) if r.returncode == 0 and r.stdout.strip() else 0

    def mib(n):
        return f"{n / 2**20:7.2f} MiB"
    ogr, dbfr, sq = results["ogrinfo SQL sum"][0], results["python3-dbfread"][0], results["sqlite CSV import"][0]
    for k in ("scan DBEVAL", "scan DBSKIP"):
        t = results[k][0]
        print(f"{k}: {t / ogr:.3f} of ogrinfo (target 0.25), {t / dbfr:.3f} of dbfread (target 0.05)")
    print(f"append: {results['append + commit'][0] / sq:.3f} of sqlite import (target 0.5); with two NTX orders "
          f"{results['append, two NTX orders'][0] / sq:.3f}")
    index, lookups_time = results["sqlite CREATE INDEX"][0], results["sqlite 100,000 lookups"][0]
    for driver in ("NTX", "CDX"):
        build = results["NTX index on NAME" if driver == "NTX" else "CDX tag on NAME"][0]
        print(f"{driver} index build: {build / index:.3f} of sqlite CREATE INDEX (target 0.5)")
        print(f"{driver} seeks: {results[driver + ' 100,000 seeks'][0] / lookups_time:.3f} of sqlite lookups "
              "(target 0.5)")
    sqlite_big = results["sqlite INDEX 2,000,000"][0]
    for driver, small_key, large_key in (("NTX", "NTX index on NAME", "NTX index, 2,000,000"),
                                         ("CDX", "CDX tag on NAME", "CDX tag, 2,000,000")):
        (small, small_peak, _), (large, large_peak, _) = results[small_key], results[large_key]
        print(f"{driver} build growth: 10x records {large / small:.1f}x time (n log n predicts "
              f"{10 * 21 / 17.6:.1f}x), peak {small_peak / 1024:.1f} -> {large_peak / 1024:.1f} MiB; "
              f"{large / sqlite_big:.3f} of sqlite CREATE INDEX at 2,000,000")
    print(f"index size at 200,000:   NTX {mib(os.path.getsize(os.path.join(data, 'cust_name.ntx')))}, "
          f"CDX (file with the NAME tag) {mib(os.path.getsize(os.path.join(data, 'cdxcust.cdx')))}, "
          f"sqlite {mib(sqlite_index_bytes(db) or sqlite_index_small)}")
    print(f"index size at 2,000,000: NTX {mib(os.path.getsize(os.path.join(data, 'big_name.ntx')))}, "
          f"CDX (file with the NAME tag) {mib(os.path.getsize(os.path.join(folder, 'cdxcust.cdx')))}, "
          f"sqlite {mib(sqlite_index_bytes(bigdb))}")

if __name__ == "__main__":
    main()
