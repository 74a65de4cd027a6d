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


def make_packable(cwd, driver):
    """p: 40 records N = 1..40 with memos, every fifth deleted, indexed on N
    (pn.ntx or tag N of the production file) and STR(N) (px.ntx, not named)."""
    exprs = [f'DBCREATE("p", {{{{"N","N",4,0}},{{"M","M",10,0}}}}, "{driver}")', f'DBUSEAREA(.T., "{driver}", "p")',
             'AEVAL(ARRAY(40), {|x, i| DBAPPEND(), FIELD->N := i, FIELD->M := REPLICATE("m", 300 + i),'
             ' IIF(i % 5 == 0, DBDELETE(), NIL)})']
    if driver == "DBFNTX":
        exprs += ['ORDCREATE("pn", , "N")', 'ORDCREATE("px", , "STR(N)")']
    else:
        exprs += ['ORDCREATE(, "N", "N")']
    xdot(cwd, *exprs, "DBCLOSEAREA()")


def table_state(cwd, driver):
    """[records, the N of each (! for a wrong memo), the N SEEK 4 and SEEK 36 land on] as a program sees them."""
    index = ["-e", 'ORDLISTADD("pn")'] if driver == "DBFNTX" else []
    state = ('(M->ZS := "", DBEVAL({|| M->ZS += LTRIM(STR(FIELD->N)) + IIF(LEN(FIELD->M) == 300 + FIELD->N, "", "!")'
             ' + " "}), DBSEEK(4), M->ZF := LTRIM(STR(FIELD->N)), DBSEEK(36), "STATE|" + LTRIM(STR(LASTREC())) + "|"'
             ' + M->ZS + "|" + M->ZF + "|" + LTRIM(STR(FIELD->N)))')
    p = subprocess.run([XDOT, "-e", f'DBUSEAREA(.T., "{driver}", "p", , .T., .T.)', *index, "-e", state],
                       cwd=cwd, capture_output=True, text=True, timeout=60)
    for line in p.stdout.splitlines():
        if line.startswith("STATE|"):
            return line.split("|")[1:], p.returncode
    return [p.stdout + p.stderr, "", "", ""], 1


def pack_indexes(cwd):
    for driver in ("DBFNTX", "DBFCDX"):
        sub = os.path.join(cwd, driver)
        os.mkdir(sub)
        make_packable(sub, driver)
        named = ["pn.ntx"] if driver == "DBFNTX" else []
        code, out, err = xtab("pack", "p", *named, cwd=sub)
        check(f"{driver} pack", code == 0 and "32 records kept, 8 deleted records removed" in out, (out, err))
        check(f"{driver} pack says what it rebuilt", ("order PN in PN.NTX" if driver == "DBFNTX" else "order N in P")
              + " rebuilt, 32 keys" in out, out)
        if driver == "DBFNTX":
            check("pack names the index it did not update", "not updated" in out and "px.ntx" in out, out)
        state, code = table_state(sub, driver)
        check(f"{driver} after pack: seeks find their records", state[-2:] == ["4", "36"], state)
        code, out, err = xtab("verify", "p", *named, cwd=sub)
        check(f"{driver} verify after pack", code == 0 and "0 problems" in out, out + err)
        check(f"{driver} no staged file left", not [f for f in os.listdir(sub) if "xnew" in f], os.listdir(sub))


def killed_pack(cwd):
    """A pack killed at its n-th write leaves the old table or the new one, whole."""
    for driver in ("DBFNTX", "DBFCDX"):
        sub = os.path.join(cwd, driver)
        os.mkdir(sub)
        make_packable(sub, driver)
        named = ["pn.ntx"] if driver == "DBFNTX" else []
        old, _ = table_state(sub, driver)
        saved = {f: open(os.path.join(sub, f), "rb").read() for f in os.listdir(sub)}
        kills = outcomes = 0
        seen = set()
        for n in range(1, 400, 3):
            for f in os.listdir(sub):
                os.remove(os.path.join(sub, f))
            for f, b in saved.items():
                with open(os.path.join(sub, f), "wb") as out:
                    out.write(b)
            env = dict(os.environ, XRT_TEST_KILL_AT_WRITE=str(n))
            p = subprocess.run([XTAB, "pack", "p", *named], cwd=sub, capture_output=True, text=True, timeout=60, env=env)
            if p.returncode != -9:
                break
            kills += 1
            state, code = table_state(sub, driver)
            whole = state == old or (state[0] == "32" and state[-2:] == ["4", "36"] and "!" not in state[1])
            seen.add(state[0])
            check(f"{driver} pack killed at write {n}: old or new table", code == 0 and whole, (state, old))
            code, out, err = xtab("verify", "p", *named, cwd=sub)
            check(f"{driver} pack killed at write {n}: verify", code == 0 and "0 problems" in out, out + err)
            outcomes += 1
        check(f"{driver} pack was killed inside its run", kills >= 20 and seen == {"40", "32"}, (kills, seen))


def raw_table(path, records, bad):
    """A table of one N(8) field written byte by byte; bad records hold letters."""
    import struct
    header = struct.pack("<BBBBIHH20x", 0x03, 124, 1, 1, records, 32 + 32 + 2, 9)
    field = b"N" + b"\0" * 10 + b"N" + b"\0" * 4 + bytes([8, 0]) + b"\0" * 14
    good, wrong = b" " + b"%8d" % 7, b" " + b"abcdefgh"
    with open(path, "wb") as f:
        f.write(header + field + b"\r\0" + (wrong if bad else good) * records + b"\x1a")


def verify_memory(cwd):
    """verify --quiet does not keep what it found: a table with a problem in
    every record needs no more memory than a clean one."""
    peak = {}
    for name, bad in (("clean", False), ("bad", True)):
        raw_table(os.path.join(cwd, name + ".dbf"), 300000, bad)
        probe = ("import resource, subprocess, sys; p = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL); "
                 "print(p.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
        # A sanitizer build keeps freed memory in quarantine: not for this count.
        env = dict(os.environ)
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""), "quarantine_size_mb=0"]))
        p = subprocess.run([sys.executable, "-c", probe, XTAB, "verify", "--quiet", name + ".dbf"], cwd=cwd,
                           capture_output=True, text=True, timeout=120, env=env)
        code, kb = p.stdout.split()
        peak[name] = (int(code), int(kb))
    check("verify finds the bad records", peak["bad"][0] == 1 and peak["clean"][0] == 0, peak)
    check("verify --quiet keeps no problem list", peak["bad"][1] - peak["clean"][1] < 8 * 1024, peak)


def memos_being_written(cwd):
    """verify reports no problem on a table whose memos another program is rewriting."""
    for driver in ("DBFNTX", "DBFCDX"):
        sub = os.path.join(cwd, driver)
        os.mkdir(sub)
        xdot(sub, f'DBCREATE("mw", {{{{"N","N",4,0}},{{"M","M",10,0}}}}, "{driver}")', f'DBUSEAREA(.T., "{driver}", "mw")',
             'AEVAL(ARRAY(50), {|x, i| DBAPPEND(), FIELD->N := i, FIELD->M := REPLICATE("m", 100)})', "DBCLOSEAREA()")
        loop = ('AEVAL(ARRAY(2000000), {|x, i| DBGOTO(i % 50 + 1), DBRLOCK(), FIELD->M := REPLICATE("x", 100 + (i * 37) % 3000),'
                ' DBCOMMIT(), DBUNLOCK()})')
        writer = subprocess.Popen([XDOT, "-e", f'DBUSEAREA(.T., "{driver}", "mw", , .T.)', "-e", loop], cwd=sub,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            bad = []
            for run in range(40):
                code, out, err = xtab("verify", "mw", cwd=sub)
                if code != 0:
                    bad.append(out + err)
            check(f"{driver} verify beside a memo writer", not bad and writer.poll() is None, bad[:2])
        finally:
            writer.kill()
            writer.wait()


def main():
    root = tempfile.mkdtemp(prefix="xrt_xtabf_")
    try:
        for step in (fifos, one_letter_names, csv_columns, locked_import, pack_indexes, killed_pack, verify_memory, memos_being_written):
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
