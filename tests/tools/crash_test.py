#!/usr/bin/env python3
"""Writers on shared tables (NTX, CDX and memo files) killed inside their
changes: each writer ends on SIGKILL at a chosen write (the file layer's
kill point, so kills land between a record and its keys, inside page splits
and memo writes) or at a random instant. After every round the next program
opens the tables (rolling back what a kill interrupted) and xtab verifies
every file as it finds them, without a reindex: no problem, and every
committed record present exactly once.
Usage: crash_test.py XTAB XDOT [ROUNDS]
"""
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

XTAB, XDOT = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 16
POWER_ROUNDS = 8
failures = []


def check(case, ok, detail=""):
    if not ok:
        failures.append(f"{case}: {detail}"[:1500])


TABLES = {  # name: (driver, index files named after the table)
    "cn": ("DBFNTX", ["cn_id.ntx", "cn_v.ntx"]),
    "cc": ("DBFCDX", []),
}


def run_xdot(cwd, *exprs):
    args = [XDOT]
    for e in exprs:
        args += ["-e", e]
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True, timeout=120)


def create(cwd):
    for name, (driver, _) in TABLES.items():
        exprs = [f'DBCREATE("{name}", {{{{"ID","N",8,0}},{{"V","C",12,0}},{{"M","M",10,0}}}}, "{driver}")',
                 f'DBUSEAREA(.T., "{driver}", "{name}")']
        if driver == "DBFNTX":
            exprs += [f'ORDCREATE("{name}_id", , "ID")', f'ORDCREATE("{name}_v", , "V")']
        else:
            exprs += ['ORDCREATE(, "ID", "ID")', 'ORDCREATE(, "V", "V")']
        p = run_xdot(cwd, *exprs, "DBCLOSEAREA()")
        assert p.returncode == 0, p.stdout + p.stderr


def writer_script(name, base, count, durable=False):
    driver, indexes = TABLES[name]
    lines = [f'DBUSEAREA(.T., "{driver}", "{name}", , .T.)']
    if durable:
        lines.insert(0, "DBJOURNALSYNC(.T.)")
    lines += [f'ORDLISTADD("{i[:-4]}")' for i in indexes]
    # Appends (each logged once its record and keys are written) and, every
    # third one, a change of the previous record's key and memo.
    lines.append(
        f'AEVAL(ARRAY({count}), {{|x, i| DBAPPEND(), FIELD->ID := {base} + i, FIELD->V := STR(i * 7919 % 1000, 12),'
        ' FIELD->M := REPLICATE("m", 30 + i % 700), ' + ('DBCOMMIT(), ' if durable else '') +
        'DBUNLOCK(), QQOUT("K:" + LTRIM(STR(' + str(base) + ' + i)) + CHR(10)),'
        ' IIF(i % 3 == 0 .AND. DBSEEK(' + str(base) + ' + i - 1), (DBRLOCK(), FIELD->V := STR(i * 31, 12),'
        ' FIELD->M := REPLICATE("z", 600 + i % 900), DBUNLOCK()), NIL)})')
    if driver == "DBFCDX":
        lines.insert(2 if durable else 1, 'ORDSETFOCUS("ID")')
    else:
        lines.insert(len(indexes) + 1 + (1 if durable else 0), 'ORDSETFOCUS(1)')
    return "\n".join(lines) + "\n"


def present(cwd, name):
    driver, indexes = TABLES[name]
    p = run_xdot(cwd, f'DBUSEAREA(.T., "{driver}", "{name}", , .T., .T.)',
                 '(M->ZS := "", DBEVAL({|| M->ZS += LTRIM(STR(FIELD->ID)) + " "}), "IDS " + M->ZS)')
    for line in p.stdout.splitlines():
        if line.startswith("IDS "):
            return [int(x) for x in line[4:].split()]
    return None


def verify_all(root, where, committed):
    """The next program opens every table (a change a kill left unfinished
    is rolled back), then every file is verified as it is."""
    for name, (driver, indexes) in TABLES.items():
        opened = run_xdot(root, f'DBUSEAREA(.T., "{driver}", "{name}", , .T.)', "DBCLOSEAREA()")
        check(f"{where}: {name} opens", opened.returncode == 0, opened.stdout + opened.stderr)
        v = subprocess.run([XTAB, "verify", name, *indexes], cwd=root, capture_output=True, text=True, timeout=120)
        check(f"{where}: {name} verifies", v.returncode == 0 and " 0 problems" in v.stdout,
              v.stdout[-1200:] + v.stderr[-300:])
        ids = present(root, name)
        if ids is None:
            check(f"{where}: {name} readable", False)
            continue
        counts = {}
        for i in ids:
            counts[i] = counts.get(i, 0) + 1
        lost = [i for i in committed[name] if i not in counts]
        doubled = [i for i, c in counts.items() if c > 1 and i != 0]
        check(f"{where}: {name} keeps every committed record", not lost, lost[:10])
        check(f"{where}: {name} has no record twice", not doubled, doubled[:10])


def main():
    root = tempfile.mkdtemp(prefix="xrt_crash_")
    rng = random.Random(int(os.environ.get("XRT_CRASH_SEED", "24")))
    kills = 0
    committed = {name: set() for name in TABLES}
    try:
        create(root)
        for r in range(ROUNDS):
            procs = []
            for w in range(4):
                name = "cn" if w % 2 == 0 else "cc"
                base = (r * 4 + w + 1) * 10000
                env = dict(os.environ)
                outside = w == 3 and r % 2 == 1  # killed from outside at a random instant
                if not outside:
                    env["XRT_TEST_KILL_AT_WRITE"] = str(rng.randint(20, 1800))
                script = os.path.join(root, f"w{w}.txt")
                with open(script, "w") as f:
                    f.write(writer_script(name, base, 3000))
                p = subprocess.Popen([XDOT], cwd=root, stdin=open(script), stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, env=env)
                procs.append((p, name, outside))
            time.sleep(rng.uniform(0.05, 0.4))
            for p, name, outside in procs:
                if outside and p.poll() is None:
                    p.send_signal(signal.SIGKILL)
            for p, name, outside in procs:
                out, err = p.communicate(timeout=120)
                if p.returncode == -signal.SIGKILL:
                    kills += 1
                else:
                    check(f"round {r}: a writer ended without being killed", False, (p.returncode, err[-500:]))
                for line in out.splitlines():
                    if line.startswith("K:") and line[2:].isdigit():
                        committed[name].add(int(line[2:]))
            verify_all(root, f"round {r}", committed)
        # Power losses: one durable writer at a time (DBJOURNALSYNC and a
        # DBCOMMIT per record); at the cut every byte its files had not
        # flushed is lost.
        cuts = 0
        for r in range(POWER_ROUNDS):
            name = "cn" if r % 2 == 0 else "cc"
            script = os.path.join(root, "power.txt")
            with open(script, "w") as f:
                f.write(writer_script(name, (100 + r) * 10000, 400, durable=True))
            env = dict(os.environ, XRT_TEST_POWER_CUT_AT_WRITE=str(rng.randint(20, 900)))
            p = subprocess.run([XDOT], cwd=root, stdin=open(script), capture_output=True, text=True, env=env,
                               timeout=300)
            cuts += p.returncode == -signal.SIGKILL
            for line in p.stdout.splitlines():
                if line.startswith("K:") and line[2:].isdigit():
                    committed[name].add(int(line[2:]))
            verify_all(root, f"power cut {r}", committed)
        check("power cuts inside operations", cuts >= POWER_ROUNDS - 1, cuts)
        check("enough kills inside operations", kills >= 50, kills)
        print(f"{kills} kills, {sum(len(c) for c in committed.values())} committed records checked")
    finally:
        shutil.rmtree(root, ignore_errors=True)
    for f in failures:
        print("FAIL", f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
