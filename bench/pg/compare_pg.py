#!/usr/bin/env python3
"""The PGSQL driver's benchmarks beside a libpq program of ours doing the
same work (bench/pg/peer.cpp), and the same workloads on the DBFNTX driver.

Starts a server of its own (initdb and pg_ctl in a temporary folder, a Unix
socket only, as user nobody when run as root), runs each workload on each
side in turns, and prints the median seconds and the ratios of one run."""
import argparse, glob, os, shutil, statistics, subprocess, sys, tempfile

def server(tmp):
    bins = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
    if not bins:
        sys.exit("compare_pg: the PostgreSQL server packages are not installed")
    bindir = os.path.dirname(bins[-1])
    as_user = []
    if os.geteuid() == 0:
        shutil.chown(tmp, "nobody")
        as_user = ["runuser", "-u", "nobody", "--"]
    subprocess.run(as_user + [bindir + "/initdb", "-D", tmp + "/data", "-A", "trust", "-U", "xrt", "-E", "UTF8",
                              "--locale=C", "--no-sync"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(as_user + [bindir + "/pg_ctl", "-D", tmp + "/data", "-l", tmp + "/log", "-w", "-o",
                              "-k " + tmp + " -c listen_addresses=", "start"], check=True, stdout=subprocess.DEVNULL)
    return lambda: subprocess.run(as_user + [bindir + "/pg_ctl", "-D", tmp + "/data", "-m", "fast", "stop"],
                                  stdout=subprocess.DEVNULL)

def run(cmd, cwd):
    out = subprocess.run(cmd, cwd=cwd, check=True, capture_output=True, text=True).stdout.split()
    return float(out[0]), out[1:]

def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--xrt", required=True)
    ap.add_argument("--peer", required=True)
    ap.add_argument("--appends", type=int, default=200000)
    ap.add_argument("--seeks", type=int, default=100000)
    ap.add_argument("--rounds", type=int, default=3)
    a = ap.parse_args()
    a.xrt, a.peer = os.path.abspath(a.xrt), os.path.abspath(a.peer)
    tmp = tempfile.mkdtemp(prefix="xrtpgbench.")
    work = tempfile.mkdtemp(prefix="xrtpgwork.")
    os.chmod(tmp, 0o755)
    stop = server(tmp)
    os.environ.update(PGHOST=tmp, PGUSER="xrt", PGDATABASE="postgres")
    prg = os.path.join(os.path.dirname(os.path.abspath(__file__)), "workload.prg")
    shutil.copy(prg, work)
    prg = os.path.join(work, "workload.prg")
    times = {}
    try:
        for r in range(a.rounds):
            for side in ("peer", "PGSQL", "DBFNTX"):
                for w, n in (("append", a.appends), ("index", 0), ("seek", a.seeks), ("scan", 0)):
                    if side == "peer":
                        t, _ = run([a.peer, w, str(n)], work)
                    else:
                        t, _ = run([a.xrt, prg, "--", side, w, str(n)], work)
                    times.setdefault((side, w), []).append(t)
    finally:
        stop()
        shutil.rmtree(tmp, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)
    print("%-8s %10s %10s %10s %8s %9s" % ("workload", "peer s", "PGSQL s", "DBFNTX s", "ratio", "limit"))
    limits = {"append": 1.3, "seek": 1.3, "scan": 1.5}
    ok = True
    for w in ("append", "seek", "scan"):
        p, g, d = (statistics.median(times[(s, w)]) for s in ("peer", "PGSQL", "DBFNTX"))
        ratio = g / p if p else float("inf")
        ok = ok and ratio <= limits[w]
        print("%-8s %10.3f %10.3f %10.3f %7.2fx %8.1fx" % (w, p, g, d, ratio, limits[w]))
    return 0 if ok else 1

if __name__ == "__main__":
    sys.exit(main())
