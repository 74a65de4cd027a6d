#!/usr/bin/env python3
"""The table tool against good, damaged and busy tables.

Tables are made with xdot (the drivers), damaged byte by byte here, and
checked with xtab as a user runs it. Usage: xtab_test.py XTAB XDOT
"""
import json
import os
import pty
import struct
import subprocess
import sys
import tempfile

XTAB, XDOT = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
failures = []


def check(case, ok, detail=""):
    if not ok:
        failures.append(f"{case}: {detail}"[:600])


def xtab(*args, cwd, stdin=None):
    p = subprocess.run([XTAB, *args], cwd=cwd, capture_output=True, text=True, input=stdin, timeout=120)
    return p.returncode, p.stdout, p.stderr


def xdot(cwd, *exprs):
    args = []
    for e in exprs:
        args += ["-e", e]
    p = subprocess.run([XDOT, *args], cwd=cwd, capture_output=True, text=True, timeout=60)
    assert p.returncode == 0, p.stdout + p.stderr


def make_people(cwd, name="p", driver="DBFNTX"):
    rows = [("Ana", "12.5", "20240105", ".T.", "first memo"), ("Bo", "-3", "", ".F.", ""),
            ("\u00d1u\u00f1o", "7", "19991231", ".T.", "line one" + '" + CHR(10) + "line two')]
    exprs = [f'DBCREATE("{name}", {{{{"NAME","C",10,0}},{{"BAL","N",8,2}},{{"D","D",8,0}},{{"OK","L",1,0}},'
             f'{{"NOTE","M",10,0}}}}, "{driver}")', f'DBUSEAREA(.T., "{driver}", "{name}")']
    for n, bal, d, ok, memo in rows:
        exprs.append(f'(DBAPPEND(), FIELD->NAME := "{n}", FIELD->BAL := {bal}, FIELD->D := STOD("{d}"), '
                     f'FIELD->OK := {ok}, FIELD->NOTE := "{memo}")')
    exprs += ["(DBGOTO(2), DBDELETE())", "DBCLOSEAREA()"]
    xdot(cwd, *exprs)


def good_files(cwd):
    for driver, memo in (("DBFNTX", "dbt"), ("DBFCDX", "fpt")):
        make_people(cwd, "g" + memo, driver)
        t = f"g{memo}.dbf"
        code, out, err = xtab("info", t, cwd=cwd)
        check(f"{driver} info", code == 0 and "3 in the header, 3 by the file size" in out and
              "NOTE       M    10" in out and f"{memo.upper()}, block size" in out, out + err)
        code, out, err = xtab("verify", t, cwd=cwd)
        check(f"{driver} verify clean", code == 0 and "0 problems; 3 records, 2 memos checked" in out and err == "",
              out + err)
        code, out, _ = xtab("export", "--json", t, cwd=cwd)
        recs = json.loads(out) if code == 0 else []
        check(f"{driver} json", [r["NAME"] for r in recs] == ["Ana", "Bo", "\u00d1u\u00f1o"] and recs[0]["BAL"] == 12.5
              and recs[1]["_DELETED"] and recs[2]["NOTE"] == "line one\nline two" and recs[2]["D"] == "1999-12-31"
              and recs[0]["OK"] is True, out)
        cases = [  # (options, expected names)
            (["--deleted", "skip"], ["Ana", "\u00d1u\u00f1o"]),
            (["--deleted", "only"], ["Bo"]),
            (["--for", "BAL > 0 .AND. OK"], ["Ana", "\u00d1u\u00f1o"]),
            (["--for", "'\u00f1' $ NAME"], ["\u00d1u\u00f1o"]),
        ]
        for opts, names in cases:
            code, out, err = xtab("export", "--json", *opts, t, cwd=cwd)
            got = [r["NAME"] for r in json.loads(out)] if code == 0 else err
            check(f"{driver} export {opts}", got == names, got)
        code, out, err = xtab("export", "--fields", "note,name", t, cwd=cwd)
        check(f"{driver} csv fields", code == 0 and out.splitlines()[0] == "NOTE,NAME,_DELETED" and
              '"line one\nline two",Ñuño,' in out, out + err)
        code, _, err = xtab("list", "--for", "NOSUCH > 1", t, cwd=cwd)
        check(f"{driver} bad --for", code == 1 and "NOSUCH" in err, err)
        code, _, err = xtab("list", "--fields", "NAME,NOPE", t, cwd=cwd)
        check(f"{driver} unknown field", code == 1 and "no field NOPE" in err, err)
        # Export, import into a new table, export again: the same records.
        code, csv, _ = xtab("export", t, cwd=cwd)
        with open(os.path.join(cwd, "rt.csv"), "w", encoding="utf-8") as f:
            f.write(csv)
        code, out, err = xtab("import", "rt.csv", "--into", f"rt{memo}", cwd=cwd)
        check(f"{driver} import new", code == 0 and "3 row(s) imported, 0 rejected" in out, out + err)
        code, again, _ = xtab("export", f"rt{memo}", cwd=cwd)
        check(f"{driver} round trip", again == csv, again)
        # Appending with type checks: bad rows are reported by line, good ones kept.
        with open(os.path.join(cwd, "bad.csv"), "w", encoding="utf-8") as f:
            f.write('NAME,BAL,D,OK\nok,1.25,2024-02-29,true\nx,abc,,\ny,123456789,,\nz,1.234,,\n'
                    'w,,2023-02-29,\nv,,,maybe\nthis is too long,,,\n"\u20ac\u4e00",,,\nshort\nlast,-0.5,,F\n')
        code, out, err = xtab("import", "bad.csv", "--into", t, cwd=cwd)
        expected = ['line 3 rejected: field BAL: "abc" is not a number',
                    'line 4 rejected: field BAL: "123456789" is wider',
                    'line 5 rejected: field BAL: "1.234" has more than the field\'s 2 decimals',
                    'line 6 rejected: field D: "2023-02-29" is not a date', 'line 7 rejected: field OK: "maybe"',
                    'line 8 rejected: field NAME: "this is too long" is longer', 'line 9 rejected: field NAME',
                    'line 10 rejected: 1 values for 4 columns']
        check(f"{driver} import rejects", code == 1 and "2 row(s) imported, 8 rejected" in out and
              all(e in err for e in expected), out + err)
        code, out, _ = xtab("export", "--json", "--fields", "NAME,BAL,D", t, cwd=cwd)
        tail = [(r["NAME"], r["BAL"], r["D"]) for r in json.loads(out)][3:]
        check(f"{driver} imported rows", tail == [("ok", 1.25, "2024-02-29"), ("last", -0.5, "")], tail)
        check(f"{driver} verify after import", xtab("verify", t, cwd=cwd)[0] == 0)


def le32(b, at):
    return struct.unpack_from("<I", b, at)[0]


def damaged_files(cwd):
    make_people(cwd, "dd")
    make_people(cwd, "ff", "DBFCDX")
    table = open(os.path.join(cwd, "dd.dbf"), "rb").read()
    dbt = open(os.path.join(cwd, "dd.dbt"), "rb").read()
    ftable = open(os.path.join(cwd, "ff.dbf"), "rb").read()
    fpt = open(os.path.join(cwd, "ff.fpt"), "rb").read()
    hl, rl = table[8] | table[9] << 8, table[10] | table[11] << 8
    rec = lambda n: hl + (n - 1) * rl  # noqa: E731
    # Field offsets in a record: NAME 1, BAL 11, D 19, OK 27, NOTE 28.

    def put(b, at, data):
        b[at:at + len(data)] = data

    def fpt_block(rec_no):
        return int(ftable[rec(rec_no) + 28:rec(rec_no) + 38].strip() or 0)

    cases = [  # (id, table bytes edit, memo edit, exit code, text expected in the output)
        ("short header", lambda t: t.__delitem__(slice(20, None)), None, 2, "not a table header"),
        ("version 0x30", lambda t: put(t, 0, b"\x30"), None, 1, "version 0x30"),
        ("bad update date", lambda t: put(t, 2, b"\x0d"), None, 1, "last update"),
        ("header length past the file", lambda t: put(t, 8, b"\xff\x7f"), None, 1, "past the end of the file"),
        ("record length disagrees", lambda t: put(t, 10, b"\x07"), None, 1, "the fields add up to 38"),
        ("record count past the file", lambda t: put(t, 4, b"\xc8"), None, 1, "200 records need"),
        ("unknown field type", lambda t: put(t, 32 + 11, b"Q"), None, 1, "field type 'Q' is unknown"),
        ("zero field length", lambda t: put(t, 64 + 16, b"\x00"), None, 1, "descriptor 2 (offset 64): the field length"),
        ("name without NUL", lambda t: put(t, 32, b"X" * 11), None, 1, "not NUL-ended"),
        ("no end of descriptors", lambda t: put(t, 32 + 5 * 32, b"\x00"), None, 1, "no 0x0D end mark"),
        ("deletion mark", lambda t: put(t, rec(1), b"X"), None, 1, 'record 1: deletion mark "X"'),
        ("number bytes", lambda t: put(t, rec(2) + 11, b"  12a.00"), None, 1, 'record 2, field BAL: "  12a.00"'),
        ("date bytes", lambda t: put(t, rec(1) + 19, b"20241341"), None, 1, 'record 1, field D: "20241341"'),
        ("logical byte", lambda t: put(t, rec(3) + 27, b"x"), None, 1, "record 3, field OK"),
        ("memo reference bytes", lambda t: put(t, rec(1) + 28, b"    1x    "), None, 1, "record 1, field NOTE"),
        ("memo past the memo file", lambda t: put(t, rec(1) + 28, b"     99999"), None, 1, "past the end of the memo"),
        ("two records share a memo", lambda t: put(t, rec(3) + 28, t[rec(1) + 28:rec(1) + 38]), None, 1, "share it"),
        ("memo without end mark", None, lambda m: put(m, 512, bytes(m[512:]).replace(b"\x1a", b"x")), 1, "no end mark"),
        ("next free block behind memos", None, lambda m: put(m, 0, b"\x02\x00\x00\x00"), 1, "at or past the next free block 2"),
        ("memo file missing", None, lambda m: m.clear(), 1, "shorter than its 512-byte header"),
        ("unfinished append", lambda t: t.extend(b" partial"), None, 0, "note: 9 bytes after record 3"),
    ]
    fcases = [
        ("FPT block size 0", None, lambda m: put(m, 4, b"\0\0\0\0"), 1, "block size 0"),
        ("FPT length past the file", None, lambda m: put(m, fpt_block(1) * 64 + 4, b"\x7f\0\0\0"), 1, "runs past the end"),
        ("FPT header past the file", None, lambda m: m.__delitem__(slice(fpt_block(3) * 64 + 2, None)), 1,
         "memo header runs past the end"),
        ("FPT next free in the header", None, lambda m: put(m, 0, b"\0\0\0\x02"), 1, "inside the file header"),
    ]
    for group, base, memo, ext in ((cases, table, dbt, "dbt"), (fcases, ftable, fpt, "fpt")):
        for cid, edit_table, edit_memo, code, text in group:
            t, m = bytearray(base), bytearray(memo)
            if edit_table:
                edit_table(t)
            if edit_memo:
                edit_memo(m)
            for name, data in (("bad.dbf", t), ("bad." + ext, m)):
                with open(os.path.join(cwd, name), "wb") as f:
                    f.write(data)
            got, out, err = xtab("verify", "bad.dbf", cwd=cwd)
            check(f"verify {cid}", got == code and text in out + err, f"exit {got}: {out}{err}")
            check(f"verify {cid} writes nothing", open(os.path.join(cwd, "bad.dbf"), "rb").read() == bytes(t) and
                  open(os.path.join(cwd, "bad." + ext), "rb").read() == bytes(m))
            got, out, err = xtab("info", "bad.dbf", cwd=cwd)
            check(f"info {cid}", got in (0, 2) and "Traceback" not in err, f"exit {got}: {err}")
            os.remove(os.path.join(cwd, "bad." + ext))
    code, _, err = xtab("verify", "nosuch", cwd=cwd)
    check("verify a missing file", code == 2 and "DOS Error 2" in err, err)
    code, out, _ = xtab("verify", "dd", "bad", "nosuch", cwd=cwd)
    check("verify several: the worst exit code", code == 2, out)


class Holder:
    """Another process with the table open (shared or exclusive) until closed."""

    def __init__(self, cwd, table, shared):
        self.p = subprocess.Popen([XDOT], cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.p.stdin.write(f'DBUSEAREA(.T., , "{table}", , {".T." if shared else ".F."})\n')
        self.p.stdin.write('"open"\n')
        self.p.stdin.flush()
        while "open" not in self.p.stdout.readline():
            pass

    def close(self):
        self.p.stdin.close()
        self.p.wait(timeout=30)


def in_use(cwd):
    make_people(cwd, "u")
    before = open(os.path.join(cwd, "u.dbf"), "rb").read()
    h = Holder(cwd, "u", shared=True)
    code, out, _ = xtab("list", "u", cwd=cwd)
    check("list while shared elsewhere", code == 0 and "NAME=Ana" in out, out)
    check("verify while shared elsewhere", xtab("verify", "u", cwd=cwd)[0] == 0)
    code, _, err = xtab("pack", "u", cwd=cwd)
    check("pack refuses while in use", code == 1 and "in use by another program" in err, err)
    h.close()
    check("refused pack changed nothing", open(os.path.join(cwd, "u.dbf"), "rb").read() == before)
    h = Holder(cwd, "u", shared=False)
    code, _, err = xtab("pack", "u", cwd=cwd)
    check("pack refuses while exclusive elsewhere", code == 1 and "in use by another program" in err, err)
    code, _, err = xtab("list", "u", cwd=cwd)
    check("list reports an exclusive user", code == 1 and "DOS Error 32" in err, err)
    h.close()
    code, out, err = xtab("pack", "u", cwd=cwd)
    check("pack", code == 0 and "2 records kept, 1 deleted records removed" in out, out + err)
    code, out, _ = xtab("export", "--json", "u", cwd=cwd)
    check("packed records", [r["NOTE"] for r in json.loads(out)] == ["first memo", "line one\nline two"], out)
    check("verify after pack", xtab("verify", "u", cwd=cwd)[0] == 0)


def help_and_progress(cwd):
    check("xtab --help", xtab("--help", cwd=cwd)[0] == 0)
    for c in ("info", "list", "export", "import", "verify", "pack"):
        code, out, _ = xtab(c, "--help", cwd=cwd)
        check(f"{c} --help", code == 0 and out.startswith(f"usage: xtab {c}"), out)
    check("unknown command", xtab("frobnicate", cwd=cwd)[0] == 2)
    check("unknown option", xtab("list", "--nope", "t", cwd=cwd)[0] == 2)
    # A bar on a terminal, nothing on a pipe (the other cases check stderr is empty).
    lines = "\n".join(["N"] + [str(i) for i in range(3000)]) + "\n"
    with open(os.path.join(cwd, "many.csv"), "w") as f:
        f.write(lines)
    xtab("import", "many.csv", "--into", "many", cwd=cwd)
    master, slave = pty.openpty()
    p = subprocess.run([XTAB, "verify", "many"], cwd=cwd, stdout=subprocess.PIPE, stderr=slave, timeout=60)
    os.close(slave)
    seen = os.read(master, 65536).decode()
    os.close(master)
    check("progress bar on a terminal", p.returncode == 0 and "100%" in seen and "[#" in seen, seen)
    code, _, err = xtab("verify", "many", cwd=cwd)
    check("no bar on a pipe", code == 0 and err == "", err)


with tempfile.TemporaryDirectory() as folder:
    for part in (good_files, damaged_files, in_use, help_and_progress):
        sub = os.path.join(folder, part.__name__)
        os.mkdir(sub)
        part(sub)
for f in failures:
    print("FAIL", f)
print(f"{len(failures)} failures")
sys.exit(1 if failures else 0)
