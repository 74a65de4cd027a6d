#!/usr/bin/env python3
"""Database workloads beside their peers on the shared 200,000-record table.

Generates the data once (python3-dbf through the shared recipe) in DATA, then
runs each workload RUNS times and prints medians, peak memory and ratios:
a full scan summing BALANCE (DBEVAL and a DBSKIP loop) against ogrinfo's SQL
sum and python3-dbfread, and appending the records with a commit against
SQLite's CSV import. Usage: compare_db.py --xrt XRT --xasm XASM [--data DIR]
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


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--xrt", required=True)
    p.add_argument("--xasm", required=True)
    p.add_argument("--data", default="build/bench-data")
    p.add_argument("--shared", default=SHARED)
    p.add_argument("--runs", type=int, default=3)
    a = p.parse_args()
    a.shared = os.path.abspath(a.shared)  # the peers run inside the data folder
    data = os.path.abspath(a.data)
    os.makedirs(data, exist_ok=True)
    table = os.path.join(data, "customers.dbf")
    if not os.path.exists(table):
        subprocess.run([PY, os.path.join(a.shared, "gen_dbf.py"), table], check=True)
    if not os.path.exists(os.path.join(data, "customers.csv")):
        subprocess.run([PY, os.path.join(a.shared, "gen_inputs.py"), data], check=True, capture_output=True)
    for name in ["scan_eval", "scan_skip", "append", "index_name", "index_big", "seek_name"]:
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
        for ext in (".dbf", ".dbt"):
            f = os.path.join(data, "copy" + ext)
            if os.path.exists(f):
                os.remove(f)
    fresh_copy()
    results["append + commit"] = run([xrt, "append.xo"], data, a.runs)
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
    db = os.path.join(data, "load.sqlite")
    index_times = []
    for _ in range(a.runs):
        subprocess.run(["sqlite3", db, "DROP INDEX IF EXISTS i"], check=True)
        start = time.perf_counter()
        subprocess.run(["sqlite3", db, "CREATE INDEX i ON customers(name)"], check=True)
        index_times.append(time.perf_counter() - start)
    results["sqlite CREATE INDEX"] = (statistics.median(index_times), 0, "")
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
    small, large = results["NTX index on NAME"][0], results["NTX index, 2,000,000"][0]
    print(f"NTX build growth: 10x records {large / small:.1f}x time (n log n predicts {10 * 21 / 17.6:.1f}x), "
          f"peak {results['NTX index on NAME'][1] / 1024:.1f} -> {results['NTX index, 2,000,000'][1] / 1024:.1f} MiB; "
          f"{large / results['sqlite INDEX 2,000,000'][0]:.3f} of sqlite CREATE INDEX at 2,000,000")
    for label, ntx, sq_db in (("200,000", "cust_name.ntx", db), ("2,000,000", "big_name.ntx", bigdb)):
        print(f"index size at {label}: NTX {os.path.getsize(os.path.join(data, ntx)) / 2**20:.2f} MiB, "
              f"sqlite {sqlite_index_bytes(sq_db) / 2**20:.2f} MiB")
    ogr, dbfr, sq = results["ogrinfo SQL sum"][0], results["python3-dbfread"][0], results["sqlite CSV import"][0]
    for k in ("scan DBEVAL", "scan DBSKIP"):
        t = results[k][0]
        print(f"{k}: {t / ogr:.3f} of ogrinfo (target 0.25), {t / dbfr:.3f} of dbfread (target 0.05)")
    print(f"append: {results['append + commit'][0] / sq:.3f} of sqlite import (target 0.5)")
    print(f"NTX index build: {results['NTX index on NAME'][0] / results['sqlite CREATE INDEX'][0]:.3f} of sqlite "
          "CREATE INDEX (target 0.5)")
    print(f"NTX seeks: {results['NTX 100,000 seeks'][0] / results['sqlite 100,000 lookups'][0]:.3f} of sqlite "
          "lookups (target 0.5)")


if __name__ == "__main__":
    main()
