#!/usr/bin/env python3
"""Keys and conditions stored in index files never run code with effects.

Each case makes an index whose stored key (or condition) would delete a
file, load a shared object, assign a memvar or expand a macro, then opens it
as another program would (xtab info, xtab verify, a shared read-only USE)
and checks that nothing happened and that the refusal names the function.
Usage: untrusted_keys_test.py XTAB XDOT XRT MARKER_SO
"""
import os
import shutil
import subprocess
import sys
import tempfile

XTAB, XDOT, XRT, MARKER = (os.path.abspath(a) for a in sys.argv[1:5])
failures = []


def check(case, ok, detail=""):
    if not ok:
        failures.append(f"{case}: {detail}"[:800])


def run(args, cwd):
    p = subprocess.run(args, cwd=cwd, capture_output=True, text=True, timeout=60)
    return p.returncode, p.stdout + p.stderr


def xdot(cwd, *exprs):
    args = [XDOT]
    for e in exprs:
        args += ["-e", e]
    return run(args, cwd)


# (id, driver, key, condition, the name the refusal shows)
CASES = [
    ("ntx-ferase", "DBFNTX", 'IF(FERASE("precious.txt") == 0, NAME, NAME)', "", "FERASE"),
    ("ntx-dllload", "DBFNTX", 'IF(DLLLOAD("./x.so") >= 0, NAME, NAME)', "", "DLLLOAD"),
    ("ntx-for-ferase", "DBFNTX", "NAME", 'FERASE("precious.txt") != 0', "FERASE"),
    ("ntx-assign", "DBFNTX", "IF((M->ZZ := 1) > 0, NAME, NAME)", "", ":="),
    # Made with a blank where the "&" goes: creation refuses a macro key.
    ("ntx-macro", "DBFNTX", 'IF(LEN( ("NAME")) > 0, NAME, NAME)', "", "&"),
    ("ntx-memowrit", "DBFNTX", 'IF(MEMOWRIT("precious.txt", "x"), NAME, NAME)', "", "MEMOWRIT"),
    ("cdx-ferase", "DBFCDX", 'IF(FERASE("precious.txt") == 0, NAME, NAME)', "", "FERASE"),
    ("cdx-dllload", "DBFCDX", 'IF(DLLLOAD("./x.so") >= 0, NAME, NAME)', "", "DLLLOAD"),
    ("cdx-for-eval", "DBFCDX", "NAME", "EVAL({|| FERASE(\"precious.txt\") != 0})", "EVAL"),
    ("cdx-send", "DBFCDX", "IF(.F., M->ZZ:CARGO, NAME)", "", "CARGO"),
]


def make(cwd, driver, key, cond):
    """The table and its index, made by a program that trusts its own key."""
    create = (f'DBCREATE("t", {{{{"NAME","C",10,0}}}}, "{driver}")', f'DBUSEAREA(.T., "{driver}", "t")',
              '(DBAPPEND(), FIELD->NAME := "Bo")', '(DBAPPEND(), FIELD->NAME := "Ana")')
    key_lit = key.replace('"', '" + CHR(34) + "')
    cond_lit = cond.replace('"', '" + CHR(34) + "')
    cond_set = f'ORDCONDSET("{cond_lit}")' if cond else "NIL"
    if driver == "DBFNTX":
        build = (cond_set, f'ORDCREATE("t", , "{key_lit}")')
    else:
        build = (cond_set, f'ORDCREATE(, "K", "{key_lit}")')
    code, out = xdot(cwd, *create, *build, "DBCLOSEAREA()")
    return code == 0, out


def state(cwd):
    return os.path.exists(os.path.join(cwd, "precious.txt")), os.path.exists(os.path.join(cwd, "loaded.marker"))


def reset(cwd):
    with open(os.path.join(cwd, "precious.txt"), "w") as f:
        f.write("keep me")
    if os.path.exists(os.path.join(cwd, "loaded.marker")):
        os.remove(os.path.join(cwd, "loaded.marker"))


def crafted(root):
    for cid, driver, key, cond, name in CASES:
        cwd = os.path.join(root, cid)
        os.mkdir(cwd)
        shutil.copy(MARKER, os.path.join(cwd, "x.so"))
        ok, out = make(cwd, driver, key, cond)
        if not ok:
            check(f"{cid} make", False, out)
            continue
        if cid == "ntx-macro":
            with open(os.path.join(cwd, "t.ntx"), "r+b") as f:
                b = f.read().replace(b' ("NAME")', b'&("NAME")', 1)
                f.seek(0)
                f.write(b)
        message = f"key uses {name}, not evaluated"
        index = ["t.ntx"] if driver == "DBFNTX" else []
        opens = [
            ("info", [XTAB, "info", "t.dbf", *index]),
            ("verify", [XTAB, "verify", "t.dbf", *index]),
            ("use", [XDOT, "-e", f'DBUSEAREA(.T., "{driver}", "t", , .T., .T.)'] +
             (["-e", 'ORDLISTADD("t")'] if index else []) + ["-e", "ORDKEY(1)"]),
        ]
        for how, args in opens:
            reset(cwd)
            code, out = run(args, cwd)
            precious, loaded = state(cwd)
            check(f"{cid} {how}: file kept", precious, out)
            check(f"{cid} {how}: nothing loaded", not loaded, out)
            check(f"{cid} {how}: says why", message in out, out)
            if how == "verify":
                check(f"{cid} verify: not clean", code != 0, out)


PROGRAM = """
FUNCTION MAIN(cMode)
  LOCAL e
  IF cMode == "make"
    DBCREATE("p", {{"NAME","C",10,0}})
    USE p NEW
    APPEND BLANK
    REPLACE NAME WITH "Cy"
    INDEX ON MYKEY(NAME) TO p
    CLOSE ALL
    RETURN NIL
  ENDIF
  IF cMode == "allow"
    DBKEYFUNCTIONS(.T.)
  ENDIF
  ERRORBLOCK({|x| BREAK(x)})
  BEGIN SEQUENCE
    USE p NEW SHARED
    SET INDEX TO p
    QOUT(IIF(DBSEEK("cy"), "found", "not found"))
  RECOVER USING e
    QOUT("refused: " + e:DESCRIPTION)
  END SEQUENCE
RETURN NIL

FUNCTION MYKEY(c)
RETURN LOWER(c)
"""


def program_functions(root):
    cwd = os.path.join(root, "program")
    os.mkdir(cwd)
    with open(os.path.join(cwd, "app.prg"), "w") as f:
        f.write(PROGRAM)
    cases = [("make", ""), ("plain", "refused: key uses MYKEY, not evaluated"), ("allow", "found")]
    for mode, expect in cases:
        code, out = run([XRT, "app.prg", "--", mode], cwd)
        check(f"program {mode}", code == 0 and expect in out, out)
    # xtab never allows the program's functions.
    code, out = run([XTAB, "verify", "p.dbf", "p.ntx"], cwd)
    check("program xtab", "key uses MYKEY, not evaluated" in out, out)


def macro_key_refused(root):
    cwd = os.path.join(root, "macro")
    os.mkdir(cwd)
    with open(os.path.join(cwd, "m.prg"), "w") as f:
        f.write("""
FUNCTION MAIN()
  LOCAL l := "NAME", e
  DBCREATE("mk", {{"NAME","C",10,0}})
  USE mk NEW
  ERRORBLOCK({|x| BREAK(x)})
  BEGIN SEQUENCE
    INDEX ON &l TO mk
    QOUT("created")
  RECOVER USING e
    QOUT("refused: " + e:DESCRIPTION)
  END SEQUENCE
RETURN NIL
""")
    code, out = run([XRT, "m.prg"], cwd)
    check("macro key refused", code == 0 and "refused: key &l is a macro" in out and "created" not in out, out)
    check("macro key: no file", not os.path.exists(os.path.join(cwd, "mk.ntx")), os.listdir(cwd))


def main():
    root = tempfile.mkdtemp(prefix="xrt_keys_")
    try:
        crafted(root)
        program_functions(root)
        macro_key_refused(root)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    for f in failures:
        print("FAIL", f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
