#!/usr/bin/env python3
"""Interchange of DBF tables and DBT memos with independent tools.

Tables written by xdot are read with python3-dbfread, python3-dbf and GDAL's
ogrinfo; tables written by python3-dbf and by ogr2ogr (from CSV) are read by
xdot. Every value must come back identical. Usage: interchange.py XDOT
"""
import csv
import datetime
import os
import subprocess
import sys
import tempfile

XDOT = os.path.abspath(sys.argv[1])
MEMOS = [1, 511, 512, 513, 10000]
NAMES = ["Año", "ñandú", "Œuvre €", "Ünïcödé", "plain"]
failures = []


def check(what, got, expected):
    if got != expected:
        failures.append(f"{what}: got {got!r:.300}, expected {expected!r:.300}")


def memo_text(i, n):
    return "".join(chr(ord("a") + (i + k) % 26) for k in range(n - 1)) + "é"


def xdot(folder, *exprs):
    args = [XDOT]
    for e in exprs:
        args += ["-e", e]
    r = subprocess.run(args, cwd=folder, capture_output=True, text=True, encoding="utf-8")
    if r.returncode != 0:
        failures.append(f"xdot failed: {r.stderr.strip()[:400]}")
    return r.stdout.splitlines()


def written_here(folder):
    structure = ('{{"NAME","C",20,0},{"AMOUNT","N",12,2},{"COUNT","N",6,0},'
                 '{"DAY","D",8,0},{"OK","L",1,0},{"NOTES","M",10,0}}')
    exprs = [f'DBCREATE("here", {structure})', 'DBUSEAREA(.T., , "here")']
    for i, n in enumerate(MEMOS):
        exprs += ["DBAPPEND()", f'HERE->NAME := "{NAMES[i]}"', f"HERE->AMOUNT := {i * 1000 + 0.25}",
                  f"HERE->COUNT := {-i * 7}", f'HERE->DAY := CTOD("0{i + 1}/1{i}/2023")',
                  f"HERE->OK := {'.T.' if i % 2 else '.F.'}",
                  f'HERE->NOTES := REPLICATE("x", 0) + "{memo_text(i, n)}"' if n < 200 else
                  f'HERE->NOTES := LEFT(REPLICATE("abcdefghijklmnopqrstuvwxyz", {n // 26 + 2}), {n - 1}) + "é"']
    exprs += ["DBCOMMIT()", "DBCLOSEAREA()"]
    xdot(folder, "SET(4, 'mm/dd/yyyy')", *exprs)
    expected = []
    for i, n in enumerate(MEMOS):
        memo = memo_text(i, n) if n < 200 else ("abcdefghijklmnopqrstuvwxyz" * (n // 26 + 2))[: n - 1] + "é"
        expected.append({"NAME": NAMES[i], "AMOUNT": i * 1000 + 0.25, "COUNT": -i * 7,
                         "DAY": datetime.date(2023, i + 1, 10 + i), "OK": bool(i % 2), "NOTES": memo})
    return expected


def read_with_dbfread(path):
    import dbfread
    return [dict(r) for r in dbfread.DBF(path, encoding="cp1252", char_decode_errors="strict")]


def read_with_pydbf(path):
    import dbf
    rows = []
    with dbf.Table(path, codepage="cp1252") as t:
        for r in t:
            rows.append({f.upper(): (v.rstrip() if isinstance(v, str) else v)
                         for f, v in zip(t.field_names, r)})
    return rows


def compare_rows(tool, rows, expected, fields):
    check(f"{tool} record count", len(rows), len(expected))
    for i, (got, exp) in enumerate(zip(rows, expected)):
        for f in fields:
            g = got.get(f)
            if isinstance(g, str):
                g = g.rstrip() if f != "NOTES" else g
            e = exp[f]
            if isinstance(e, float):
                check(f"{tool} record {i + 1} {f}", round(float(g), 2), e)
            else:
                check(f"{tool} record {i + 1} {f}", g, e)


def ogr_values(path):
    r = subprocess.run(["ogrinfo", "-ro", "-al", "-q", "--config", "SHAPE_ENCODING", "CP1252", path],
                       capture_output=True, text=True)
    values = {}
    for line in r.stdout.splitlines():
        line = line.strip()
        if " = " in line and " (" in line.split(" = ")[0]:
            key, value = line.split(" = ", 1)
            values.setdefault(key.split(" (")[0], []).append(value)
    return values


def main():
    with tempfile.TemporaryDirectory() as folder:
        expected = written_here(folder)
        path = os.path.join(folder, "here.dbf")
        all_fields = ["NAME", "AMOUNT", "COUNT", "DAY", "OK", "NOTES"]
        compare_rows("dbfread", read_with_dbfread(path), expected, all_fields)
        compare_rows("python3-dbf", read_with_pydbf(path), expected, all_fields)
        ogr = ogr_values(path)
        check("ogrinfo NAME", ogr.get("NAME"), [e["NAME"] for e in expected])
        check("ogrinfo COUNT", ogr.get("COUNT"), [str(e["COUNT"]) for e in expected])

        # python3-dbf writes; xdot reads.
        import dbf
        theirs = os.path.join(folder, "theirs.dbf")
        t = dbf.Table(theirs, "NAME C(20); AMOUNT N(12,2); DAY D; OK L; NOTES M", dbf_type="db3",
                      codepage="cp1252")
        t.open(dbf.READ_WRITE)
        for e in expected:
            t.append((e["NAME"], e["AMOUNT"], e["DAY"], e["OK"], e["NOTES"]))
        t.close()
        lines = xdot(folder, "SET(4, 'yyyy-mm-dd')", 'DBUSEAREA(.T., , "theirs", , , .T.)',
                     'DBEVAL({|| QOUT(TRIM(THEIRS->NAME) + "|" + LTRIM(STR(THEIRS->AMOUNT, 12, 2)) + "|" + '
                     'DTOC(THEIRS->DAY) + "|" + IF(THEIRS->OK, "T", "F") + "|" + LTRIM(STR(LEN(THEIRS->NOTES))) + "|" + '
                     'IF(THEIRS->NOTES == LEFT(THEIRS->NOTES, LEN(THEIRS->NOTES)), "", "") + THEIRS->NOTES)})')
        got = [l for l in lines if "|" in l]
        want = [f'{e["NAME"]}|{e["AMOUNT"]:.2f}|{e["DAY"].isoformat()}|{"T" if e["OK"] else "F"}|'
                f'{len(e["NOTES"])}|{e["NOTES"]}' for e in expected]
        check("python3-dbf table read here", "\n".join(got), "\n".join(want))

        # ogr2ogr from CSV (shapefile driver, Windows-1252); xdot reads.
        csvpath = os.path.join(folder, "rows.csv")
        with open(csvpath, "w", newline="", encoding="utf-8") as f:
            w = csv.writer(f)
            w.writerow(["NAME", "AMOUNT", "COUNT"])
            for e in expected:
                w.writerow([e["NAME"], f'{e["AMOUNT"]:.2f}', e["COUNT"]])
        out = os.path.join(folder, "ogr")
        r = subprocess.run(["ogr2ogr", "-f", "ESRI Shapefile", "-lco", "ENCODING=CP1252", out, csvpath,
                            "-oo", "AUTODETECT_TYPE=YES"], capture_output=True, text=True)
        check("ogr2ogr", r.returncode, 0)
        lines = xdot(os.path.join(folder, "ogr"), 'DBUSEAREA(.T., , "rows", , , .T.)',
                     'DBEVAL({|| QOUT(TRIM(ROWS->NAME) + "|" + LTRIM(STR(ROWS->AMOUNT, 12, 2)) + "|" + '
                     'LTRIM(STR(ROWS->COUNT)))})')
        got = [l for l in lines if "|" in l]
        want = [f'{e["NAME"]}|{e["AMOUNT"]:.2f}|{e["COUNT"]}' for e in expected]
        check("ogr2ogr table read here", "\n".join(got), "\n".join(want))

    for f in failures:
        print("FAIL", f)
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
