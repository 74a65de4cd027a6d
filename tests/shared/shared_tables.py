#!/usr/bin/env python3
"""Shared tables across real processes.

Each participant is its own xdot process, driven one expression per line
through its standard input; this script is a further process that holds
lock bytes itself where a case needs a lock held from outside (fcntl locks
conflict with the runtime's open-file-description locks).

Usage: shared_tables.py XDOT [APPENDS_PER_PROCESS]
"""
import fcntl
import os
import subprocess
import sys
import tempfile
import threading
import time

XDOT = os.path.abspath(sys.argv[1])
APPENDS = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
LOCK_BASE = 1000000000
failures = []
passed = 0


def check(case, got, expected):
    global passed
    if got != expected:
        failures.append(f"{case}: got {got!r:.300}, expected {expected!r:.300}")
    else:
        passed += 1


class Xdot:
    """An xdot process; ev() sends one expression and answers its output line."""

    def __init__(self, folder):
        self.p = subprocess.Popen([XDOT], cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, encoding="utf-8", bufsize=1)
        # Errors show as "ERR genCode subCode" lines.
        self.ev('ERRORBLOCK({|e| QOUT("ERR " + LTRIM(STR(e:GENCODE)) + " " + LTRIM(STR(e:SUBCODE))), BREAK(e)})')

    def send(self, expr):
        self.p.stdin.write(expr + "\n")
        self.p.stdin.flush()

    def read(self):
        return self.p.stdout.readline().rstrip("\n").strip()

    def ev(self, expr):
        self.send(expr)
        return self.read()

    def close(self):
        self.p.stdin.close()
        self.p.wait(timeout=60)


def create(folder, name, driver, memo=True):
    x = Xdot(folder)
    fields = '{"W","N",3,0},{"I","N",8,0},{"NAME","C",20,0}' + (',{"M","M",10,0}' if memo else "")
    x.ev(f'DBCREATE("{name}", {{{fields}}}, "{driver}")')
    x.ev(f'DBUSEAREA(.T., "{driver}", "{name}")')
    for i in range(1, 4):
        x.ev(f'(DBAPPEND(), FIELD->I := {i}, FIELD->NAME := "r{i}")')
    x.ev("DBCLOSEAREA()")
    x.close()


def opened(folder, name, driver):
    x = Xdot(folder)
    check(f"{driver} open shared", x.ev(f'DBUSEAREA(.T., "{driver}", "{name}", , .T.)'), "NIL")
    return x


def lock_cases(folder, driver):
    create(folder, "lk", driver)
    a, b = opened(folder, "lk", driver), opened(folder, "lk", driver)
    cases = [
        # (case, process, expression, expected answer)
        ("A locks record 1", a, "RLOCK()", ".T."),
        ("B cannot lock record 1", b, "DBRLOCK(1)", ".F."),
        ("B locks record 2", b, "DBRLOCK(2)", ".T."),
        ("A cannot lock the file", a, "FLOCK()", ".F."),
        ("A locks record 1 again, held", a, "RLOCK()", ".T."),
        ("B releases", b, "DBUNLOCK()", "NIL"),
        ("A: FLOCK releases record locks", a, "FLOCK()", ".T."),
        ("A holds no record locks", a, "LEN(DBRLOCKLIST())", "0"),
        ("B cannot lock a record under the file lock", b, "DBRLOCK(3)", ".F."),
        ("B cannot change without a lock", b, "(DBGOTO(3), FIELD->NAME := 'b')", "ERR 38 1022"),
        ("A changes under the file lock", a, "(DBGOTO(3), FIELD->NAME := 'a3', DBCOMMIT())", "NIL"),
        ("A: RLOCK releases the file lock", a, "(DBGOTO(2), RLOCK(), DBINFO(20))", ".F."),
        ("B locks record 3 now", b, "DBRLOCK(3)", ".T."),
        ("B reads A's change after locking", b, "(DBGOTO(3), TRIM(FIELD->NAME))", "a3"),
        ("A adds record 2 (held) and 3 (B's)", a, "IF(DBRLOCK(2), 'y', 'n') + IF(DBRLOCK(3), 'y', 'n')", "yn"),
        ("A method 1 on record 1 leaves only it", a,
         "(DBGOTO(1), RLOCK(), LTRIM(STR(LEN(DBRLOCKLIST()))) + LTRIM(STR(DBRLOCKLIST()[1])))", "11"),
        ("A unlocks a record it does not hold", a, "(DBUNLOCK(3), LTRIM(STR(DBRLOCKLIST()[1])))", "1"),
        ("B: the lock list in locking order", b,
         "(DBRLOCK(3), DBRLOCK(2), LTRIM(STR(DBRLOCKLIST()[1])) + LTRIM(STR(DBRLOCKLIST()[2])))", "32"),
    ]
    for case, proc, expr, expected in cases:
        check(f"{driver} {case}", proc.ev(expr), expected)

    # An append by B is found by A after the recount.
    check(f"{driver} A sees 3 records", a.ev("LTRIM(STR(LASTREC()))"), "3")
    b.ev("(DBAPPEND(), FIELD->I := 4, FIELD->NAME := 'fromB', DBCOMMIT())")
    check(f"{driver} A goes to B's record", a.ev("(DBGOTO(4), LTRIM(STR(RECNO())) + TRIM(FIELD->NAME))"), "4fromB")
    b.ev("(DBAPPEND(), FIELD->I := 5, DBCOMMIT(), DBUNLOCK())")
    check(f"{driver} A locks a record past its count", a.ev("DBRLOCK(5)"), ".T.")
    check(f"{driver} A cannot lock a record that does not exist", a.ev("DBRLOCK(6)"), ".F.")
    a.close()
    b.close()

    # Exclusive use: every lock succeeds, nothing is locked, no lock needed.
    x = Xdot(folder)
    x.ev(f'DBUSEAREA(.T., "{driver}", "lk", , .F.)')
    check(f"{driver} exclusive RLOCK", x.ev("RLOCK()"), ".T.")
    check(f"{driver} exclusive FLOCK", x.ev("FLOCK()"), ".T.")
    check(f"{driver} exclusive lock list", x.ev("LTRIM(STR(LEN(DBRLOCKLIST())))"), "0")
    check(f"{driver} exclusive change", x.ev("(DBUNLOCK(), DBGOTO(2), FIELD->NAME := 'ex', TRIM(FIELD->NAME))"), "ex")
    x.close()


def hold(path, offset):
    """Holds one lock byte of a file from this process; answers the descriptor."""
    fd = os.open(path, os.O_RDWR)
    fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, offset, os.SEEK_SET)
    return fd


def release(fd):
    fcntl.lockf(fd, fcntl.LOCK_UN, 1, LOCK_BASE, os.SEEK_SET)
    os.close(fd)


def waits_then_answers(proc, expr, wait=0.4):
    """Sends expr, checks it has not answered after `wait` seconds; answers a
    function that releases nothing but collects the answer."""
    result = []
    proc.send(expr)
    t = threading.Thread(target=lambda: result.append(proc.read()))
    t.start()
    t.join(wait)
    return t, result


def waiting_cases(folder):
    # The append lock held elsewhere: an append waits, then goes through.
    create(folder, "wa", "DBFNTX")
    a = opened(folder, "wa", "DBFNTX")
    fd = hold(os.path.join(folder, "wa.dbf"), LOCK_BASE)
    t, result = waits_then_answers(a, "(DBAPPEND(), FIELD->I := 9, DBCOMMIT(), LTRIM(STR(RECNO())))")
    check("append waits while the append lock is held", result, [])
    release(fd)
    t.join(10)
    check("append goes through once released", result, ["4"])
    a.close()

    # The FPT memo file's append lock held elsewhere: "Lock timeout!" after
    # a round of attempts; a handler that answers retry gets the write done.
    create(folder, "to", "DBFCDX")
    b = opened(folder, "to", "DBFCDX")
    b.ev('ERRORBLOCK({|e| IF(e:GENCODE == 680, (QOUT("TIMEOUT " + e:DESCRIPTION + " " + LTRIM(STR(e:TRIES))), '
         'IF(e:TRIES < 2, .T., BREAK(e))), (QOUT("ERR " + LTRIM(STR(e:GENCODE))), BREAK(e)))})')
    b.ev("(DBGOTO(1), RLOCK())")
    fd = hold(os.path.join(folder, "to.fpt"), LOCK_BASE)
    start = time.monotonic()
    b.send("(FIELD->M := 'memo text', 'written')")
    first = b.read()
    check("Lock timeout! after the first round", first, "TIMEOUT Lock timeout! 1")
    check("a round lasts about 1000 attempts of 1 ms", time.monotonic() - start > 0.9, True)
    release(fd)
    check("retried and written", b.read(), "written")
    check("memo reads back", b.ev("FIELD->M"), "memo text")
    # A handler that gives up (breaks): the memo is not written without the lock.
    fd = hold(os.path.join(folder, "to.fpt"), LOCK_BASE)
    b.send("(FIELD->M := 'other text', 'went on')")
    check("round 1 again", b.read(), "TIMEOUT Lock timeout! 1")
    check("round 2, given up", b.read(), "TIMEOUT Lock timeout! 2")
    release(fd)
    check("the memo keeps its text", b.ev("FIELD->M"), "memo text")
    b.close()


def memo_of(w, i):
    return f"w{w}i{i}-" + "abcdefghij" * ((w * 7 + i) % 13)


def append_workload(folder, driver, nproc, nrec):
    """nproc processes append nrec records each, committing every record."""
    name = "ap" + driver[-3:].lower()
    x = Xdot(folder)
    x.ev(f'DBCREATE("{name}", {{{{"W","N",3,0}},{{"I","N",8,0}},{{"M","M",10,0}}}}, "{driver}")')
    x.close()
    expr = (f'(DBUSEAREA(.T., "{driver}", "{name}", , .T.), '
            f'AEVAL(ARRAY({nrec}), {{|x, i| DBAPPEND(), FIELD->W := W_, FIELD->I := i, '
            'FIELD->M := "w" + LTRIM(STR(W_)) + "i" + LTRIM(STR(i)) + "-" + '
            'REPLICATE("abcdefghij", (W_ * 7 + i) % 13), DBCOMMIT()}), DBCLOSEAREA(), "done")')
    start = time.monotonic()
    procs = []
    for w in range(1, nproc + 1):
        p = subprocess.Popen([XDOT, "-e", f"W_ := {w}", "-e", expr], cwd=folder, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
        procs.append(p)
    outs = [p.communicate(timeout=600) for p in procs]
    elapsed = time.monotonic() - start
    check(f"{driver} every writer finished", [o[0].split()[-1] if o[0].split() else o for o in outs],
          ["done"] * nproc)
    return name, elapsed


def verify_appends(folder, name, driver, nproc, nrec):
    # Read back with an independent reader: every record once, exact memos.
    import dbfread
    table = dbfread.DBF(os.path.join(folder, name + ".dbf"))
    rows = [(int(r["W"]), int(r["I"]), r["M"]) for r in table]
    check(f"{driver} record count", len(rows), nproc * nrec)
    check(f"{driver} every (writer, record) once", len(set((w, i) for w, i, _ in rows)), nproc * nrec)
    bad = [(w, i) for w, i, m in rows if m != memo_of(w, i)]
    check(f"{driver} every memo exact", bad[:5], [])
    with open(os.path.join(folder, name + ".dbf"), "rb") as f:
        data = f.read()
    count = int.from_bytes(data[4:8], "little")
    header = int.from_bytes(data[8:10], "little")
    reclen = int.from_bytes(data[10:12], "little")
    check(f"{driver} header count equals the file's", count, (len(data) - header) // reclen)


def main():
    with tempfile.TemporaryDirectory() as folder:
        for driver in ("DBFNTX", "DBFCDX"):
            lock_cases(folder, driver)
        waiting_cases(folder)
        for driver in ("DBFNTX", "DBFCDX"):
            name, elapsed = append_workload(folder, driver, 8, APPENDS)
            verify_appends(folder, name, driver, 8, APPENDS)
            print(f"{driver}: 8 x {APPENDS} committed appends in {elapsed:.2f} s")
    for f in failures:
        print("FAIL", f)
    print(f"{passed} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
