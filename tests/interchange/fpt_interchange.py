#!/usr/bin/env python3
"""Interchange of FPT memo tables with independent tools.

Tables with FPT memos of 1, 63, 64, 65 and 10,000 bytes (around the 64-byte
block) written by xdot are read with python3-dbfread and python3-dbf; an FPT
table that python3-dbf writes (its header padded after the descriptors) is
read by xdot. Every value must come back identical. Usage: fpt_interchange.py XDOT
"""
import os
import subprocess
import sys
import tempfile

XDOT = os.path.abspath(sys.argv[1])
SIZES = [1, 63, 64, 65, 10000]
failures = []


def check(what, got, expected):
    if got != expected:
        failures.append(f"{what}: got {got!r:.200}, expected {expected!r:.200}")


def memo(n):
    return "".join("abcdefghijklmnopqrstuvwxyz"[k % 26] for k in range(n - 1)) + "é"


def xdot(folder, *exprs):
    args = [XDOT]
    for e in exprs:
        args += ["-e", e]
    r = subprocess.run(args, cwd=folder, capture_output=True, text=True, encoding="utf-8")
    if r.returncode != 0:
        failures.append(f"xdot failed: {r.stderr.strip()[:300]}")
    return r.stdout.splitlines()


def main():
    import dbf
    import dbfread
    with tempfile.TemporaryDirectory() as folder:
        exprs = ['DBCREATE("here", {{"NAME","C",10,0},{"NOTES","M",10,0},{"AMT","F",12,3}}, "DBFCDX")',
                 'DBUSEAREA(.T., "DBFCDX", "here")']
        for n in SIZES:
            exprs += ["DBAPPEND()", f'HERE->NAME := "n{n}"', f"HERE->AMT := {n}.125",
                      f'HERE->NOTES := LEFT(REPLICATE("abcdefghijklmnopqrstuvwxyz", {n // 26 + 1}), {n - 1}) + CHR(233)']
        exprs += ["DBCLOSEAREA()"]
        xdot(folder, *exprs)
        path = os.path.join(folder, "here.dbf")
        rows = [dict(r) for r in dbfread.DBF(path, encoding="cp1252")]
        check("dbfread count", len(rows), len(SIZES))
        for r, n in zip(rows, SIZES):
            check(f"dbfread memo {n}", r["NOTES"], memo(n))
            check(f"dbfread F {n}", float(r["AMT"]), n + 0.125)
        with dbf.Table(path, codepage="cp1252") as t:
            got = [(r.name.rstrip(), r.notes) for r in t]
        check("python3-dbf memos", got, [(f"n{n}", memo(n)) for n in SIZES])

        theirs = os.path.join(folder, "theirs.dbf")
        t = dbf.Table(theirs, "NAME C(10); NOTES M", dbf_type="fp", codepage="cp1252")
        t.open(dbf.READ_WRITE)
        for n in SIZES:
            t.append((f"n{n}", memo(n)))
        t.close()
        lines = xdot(folder, 'DBUSEAREA(.T., "DBFCDX", "theirs", , , .T.)',
                     'DBEVAL({|| QOUT(TRIM(THEIRS->NAME) + "|" + THEIRS->NOTES)})')
        check("python3-dbf FPT table read here", [l for l in lines if "|" in l],
              [f"n{n}|{memo(n)}" for n in SIZES])
    for f in failures:
        print("FAIL", f)
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
