#!/usr/bin/env python3
"""The table tool on inputs that once went wrong: fifos, one-letter table
names, CSV files with repeated or very many columns, tables locked by
another program. Usage: xtab_findings_test.py XTAB XDOT
"""
import os
import shutil
import subprocess
import sys
import tempfile

XTAB, XDOT = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
failures = []


def check(case, ok, detail=""):
    if not ok:
        failures.append(f"{case}: {detail}"[:800])


def xtab(*args, cwd, timeout=30):
    try:
        p = subprocess.run([XTAB, *args], cwd=cwd, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return -1, "", "timed out"
    return p.returncode, p.stdout, p.stderr


def xdot(cwd, *exprs):
    args = [XDOT]
    for e in exprs:
        args += ["-e", e]
    p = subprocess.run(args, cwd=cwd, capture_output=True, text=True, timeout=60)
    assert p.returncode == 0, p.stdout + p.stderr


def fifos(cwd):
    os.mkfifo(os.path.join(cwd, "f.dbf"))
    os.mkfifo(os.path.join(cwd, "g.ntx"))
    xdot(cwd, 'DBCREATE("ft", {{"A","C",1,0}})')
    with open(os.path.join(cwd, "i.csv"), "w") as f:
        f.write("A\n1\n")
    cases = [  # (id, arguments)
        ("info", ["info", "f.dbf"]),
        ("verify", ["verify", "f.dbf"]),
        ("list", ["list", "f.dbf"]),
        ("pack", ["pack", "f.dbf"]),
        ("reindex table", ["reindex", "f.dbf", "g.ntx"]),
        ("reindex index", ["reindex", "ft.dbf", "g.ntx"]),
        ("verify index", ["verify", "ft.dbf", "g.ntx"]),
        ("import into", ["import", "i.csv", "--into", "f.dbf"]),
    ]
    for cid, args in cases:
        code, out, err = xtab(*args, cwd=cwd, timeout=10)
        check(f"fifo {cid}", code == 2 and "is not a regular file" in err and "-1 bytes" not in out, (code, out, err))


def one_letter_names(cwd):
    for name in ("a", "b", "k", "m"):
        xdot(cwd, f'DBCREATE("{name}", {{{{"N","N",4,0}}}})', f'DBUSEAREA(.T., "DBFNTX", "{name}", "X")',
             "(DBAPPEND(), X->N := 2)", "(DBAPPEND(), X->N := 1, DBDELETE())", 'ORDCREATE("' + name + 'i", , "N")',
             "DBCLOSEAREA()")
        for args in (["list", name], ["export", "--json", name], ["verify", name, name + "i.ntx"],
                     ["reindex", name, name + "i.ntx"], ["pack", name, name + "i.ntx"]):
            code, out, err = xtab(*args, cwd=cwd)
            check(f"table {name}: {args[0]}", code == 0 and "in use" not in err, (code, out, err))


def csv_columns(cwd):
    def write(name, text):
        with open(os.path.join(cwd, name), "w") as f:
            f.write(text)

    write("dup.csv", "A,B,a\n1,2,3\n")
    code, _, err = xtab("import", "dup.csv", "--into", "dup", cwd=cwd)
    check("repeated column", code == 1 and "column A appears twice" in err, err)
    check("repeated column: no table", not os.path.exists(os.path.join(cwd, "dup.dbf")))
    cases = [(60, 0, ""), (300, 0, ""), (2046, 0, ""), (3000, 1, "at most 2046 fields")]
    for n, expect, message in cases:
        write(f"w{n}.csv", ",".join(f"C{i}" for i in range(n)) + "\n" + ",".join(str(i) for i in range(n)) + "\n")
        code, out, err = xtab("import", f"w{n}.csv", "--into", f"w{n}", cwd=cwd, timeout=120)
        check(f"{n} columns", code == expect and message in err and "sintaxis" not in err, (code, out, err[:300]))
        if expect == 0:
            code, out, err = xtab("export", "--json", f"w{n}", cwd=cwd, timeout=120)
            check(f"{n} columns read back", code == 0 and f'"C{n - 1}": {n - 1}' in out, err[:300])


def locked_import(cwd):
    xdot(cwd, 'DBCREATE("lk", {{"A","N",4,0}})')
    with open(os.path.join(cwd, "lk.csv"), "w") as f:
        f.write("A\n1\n2\n")
    p = subprocess.Popen([XDOT], cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    p.stdin.write('DBUSEAREA(.T., , "lk", , .T.)\nFLOCK()\n"held"\n')
    p.stdin.flush()
    while "held" not in p.stdout.readline():
        pass
    code, out, err = xtab("import", "lk.csv", "--into", "lk", cwd=cwd, timeout=120)
    p.stdin.close()
    p.wait(timeout=30)
    check("import refused by a lock fails", code == 1 and "not imported" in err, (code, out, err))


def main():
    root = tempfile.mkdtemp(prefix="xrt_xtabf_")
    try:
        for step in (fifos, one_letter_names, csv_columns, locked_import):
            cwd = os.path.join(root, step.__name__)
            os.mkdir(cwd)
            step(cwd)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    for f in failures:
        print("FAIL", f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
