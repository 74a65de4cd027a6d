#!/usr/bin/env python3
"""The soak: many processes on shared tables while faults are injected.

Each worker is an xdot process driven one expression per line by a thread
of this script, doing seeded random appends, changes, deletes and recalls
under record and file locks on two shared tables: one with a DBT memo file
(DBFNTX, three NTX orders) and one with an FPT memo file (DBFCDX, a
production compound file of three tags); one order of each has a condition.
A change is logged as committed once its DBCOMMIT has answered. Meanwhile:
  - workers are killed with SIGKILL at random points (the operation in flight
    may or may not have happened; nothing logged may be lost);
  - workers run under a small file-size limit, so that their writes fail as
    on a full disk (the driver's write error), and are then replaced;
  - locks are held for long stretches (file locks, slow appends, and this
    script holding the append byte of the FPT table and of its memo file
    past the timeout round), so that every wait is retried, the timeout
    round's "Lock timeout!" answered with a retry included.
At the end every table and index verifies clean with xtab and the tables
hold exactly what the logs say. Usage: soak.py --xdot X --xtab T [--seconds N] [--processes N] [--seed S]
"""
import argparse
import faulthandler
import fcntl
import re
import json
import os
import random
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

ap = argparse.ArgumentParser()
ap.add_argument("--xdot", required=True)
ap.add_argument("--xtab", required=True)
ap.add_argument("--seconds", type=float, default=120)
ap.add_argument("--processes", type=int, default=16)
ap.add_argument("--seed", type=int, default=int(time.time()))
ap.add_argument("--keep", help="copy the tables and logs here when the soak fails")
opt = ap.parse_args()
XDOT, XTAB = os.path.abspath(opt.xdot), os.path.abspath(opt.xtab)
TABLES = {"SD": "DBFNTX", "SF": "DBFCDX"}
# The orders: (bag, name, key, condition or None). The NTX ones are a file
# each; the CDX ones are tags of the production file.
ORDERS = {
    "SD": [("sdk", "SDK", "K", None), ("sdn", "SDN", "NAME", None),
           ("sde", "SDE", "STR(W, 3) + STR(K, 10)", "V % 2 == 0")],
    "SF": [("sf", "K", "K", None), ("sf", "NAME", "UPPER(NAME)", None),
           ("sf", "EVEN", "STR(W, 3) + STR(K, 10)", "V % 2 == 0")],
}
INDEX_FILES = {"SD": [f"{bag}.ntx" for bag, *_ in ORDERS["SD"]], "SF": []}
LOCK_BASE = 1_000_000_000  # the append lock byte of tables and memo files
RS = "LTRIM(STR(RETRIES))"

stats = {"ops": 0, "killed": 0, "diskfull": 0, "lockretries": 0, "timeoutrounds": 0, "workers": 0, "hogs": 0,
         "inflight": 0}
stats_lock = threading.Lock()
stop = threading.Event()


def bump(key, n=1):
    with stats_lock:
        stats[key] += n


def name_of(k, v):
    return f"n{k}v{v}"


def memo_of(k, v):
    return f"{k}:{v}:" + "abcdefghij" * ((k * 7 + v * 13) % 150)


def memo_expr(k, v):
    return f'"{k}:{v}:" + REPLICATE("abcdefghij", {(k * 7 + v * 13) % 150})'


class Gone(Exception):
    """The worker process died (killed, or its disk filled up)."""


class Worker:
    def __init__(self, folder, wid, limit=None):
        def prepare():
            if limit:
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        self.p = subprocess.Popen([XDOT], cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, bufsize=1, preexec_fn=prepare)
        self.wid = wid
        self.ev('RETRIES := 0')
        self.ev('ERRORBLOCK({|e| IF(e:GENCODE == 680, (RETRIES := RETRIES + 1, .T.), '
                '(QOUT("ERR " + LTRIM(STR(e:GENCODE)) + " " + LTRIM(STR(e:SUBCODE))), BREAK(e)))})')
        for alias, driver in TABLES.items():
            self.ev(f'DBUSEAREA(.T., "{driver}", "{alias.lower()}", "{alias}", .T.)')
            for f in INDEX_FILES[alias]:
                self.ev(f'{alias}->(DBSETINDEX("{f}"))')

    def ev(self, expr):
        try:
            self.p.stdin.write(expr + "\n")
            self.p.stdin.flush()
            line = self.p.stdout.readline()
        except (BrokenPipeError, OSError):
            raise Gone()
        if not line:
            raise Gone()
        return line.strip()

    def kill(self):
        try:
            self.p.kill()
        except OSError:
            pass
        self.p.wait()


class Owner(threading.Thread):
    """Drives a chain of workers (one at a time) and keeps the log of what they committed."""

    def __init__(self, folder, slot, log):
        super().__init__(daemon=True)
        self.folder, self.slot, self.log = folder, slot, log
        self.rng = random.Random(opt.seed * 1000 + slot)
        self.records = {alias: {} for alias in TABLES}  # k -> [recno, v, deleted]
        self.serial = 0
        self.worker = None
        self.lock = threading.Lock()
        self.full_next = False
        self.rounds = self.retired_rounds = 0  # "Lock timeout!" rounds retried by this slot's workers

    def seen(self, out):
        """The answer of an operation without the worker's retry count at its end."""
        text, _, n = out.rpartition(" ")
        if n.isdigit() and not out.startswith("ERR"):
            self.rounds = max(self.rounds, int(n))
            return text
        return out

    def spawn(self):
        limit = None
        if self.full_next:
            biggest = max(os.path.getsize(os.path.join(self.folder, f)) for f in os.listdir(self.folder))
            limit = biggest + self.rng.randint(2000, 30000)
            self.full_next = False
        try:
            worker = Worker(self.folder, self.slot, limit)
        except Gone:  # killed while starting
            worker = Worker(self.folder, self.slot, None)
            limit = None
        with self.lock:
            self.worker = worker
            self.limited = limit is not None
        self.retired_rounds += self.rounds
        self.rounds = 0
        bump("workers")

    def record(self, line):
        self.log.write(line + "\n")
        self.log.flush()

    def wait_lock(self, w, expr):
        """Retries a lock until it is granted; a minute without it is a failure."""
        deadline = time.time() + 60
        while True:
            out = w.ev(expr)
            if out == ".T.":
                return
            if out != ".F.":
                raise Gone() if self.limited else RuntimeError(f"{expr}: {out}")
            if time.time() > deadline:
                raise RuntimeError(f"{expr}: not granted for a minute")
            bump("lockretries")
            time.sleep(self.rng.uniform(0.002, 0.03))

    def op(self, w):
        alias = self.rng.choice(list(TABLES))
        mine = self.records[alias]
        r = self.rng.random()
        if r < 0.4 or not mine:
            self.serial += 1
            k = self.slot * 10_000_000 + self.serial
            self.record(f"PENDING {alias} A {k}")
            slow = self.rng.random() < 0.03
            if slow:  # the append lock held past a timeout round
                out = w.ev(f"{alias}->(DBAPPEND(), FIELD->W := {self.slot}, FIELD->K := {k}, 'ok')")
                if not out.startswith("ERR"):
                    time.sleep(1.2)
                    out = w.ev(f"{alias}->(FIELD->V := 1, FIELD->NAME := \"{name_of(k, 1)}\", FIELD->M := {memo_expr(k, 1)}, "
                               f"DBCOMMIT(), LTRIM(STR(RECNO())) + ' ' + LTRIM(STR(RETRIES)) + IF(DBUNLOCK() == NIL, '', ''))")
            else:
                out = w.ev(f"{alias}->(DBAPPEND(), FIELD->W := {self.slot}, FIELD->K := {k}, FIELD->V := 1, "
                           f"FIELD->NAME := \"{name_of(k, 1)}\", FIELD->M := {memo_expr(k, 1)}, DBCOMMIT(), "
                           f"LTRIM(STR(RECNO())) + ' ' + LTRIM(STR(RETRIES)) + IF(DBUNLOCK() == NIL, '', ''))")
            if out.startswith("ERR 40"):  # the new record is under another's file lock: later
                bump("lockretries")
                self.record("GONE")  # the append may have left a blank record
                time.sleep(self.rng.uniform(0.005, 0.03))
                return
            if out.startswith("ERR"):
                raise Gone() if out.startswith("ERR 24") or self.limited else RuntimeError(out)
            recno = int(self.seen(out))
            mine[k] = [recno, 1, False]
            self.record(f"A {alias} {k} {recno}")
            return
        k = self.rng.choice(list(mine))
        recno, v, deleted = mine[k]
        if r < 0.9:
            self.wait_lock(w, f"{alias}->(DBGOTO({recno}), RLOCK())")
            if r < 0.75:
                self.record(f"PENDING {alias} C {k} {v + 1}")
                out = w.ev(f"{alias}->(FIELD->V := {v + 1}, FIELD->NAME := \"{name_of(k, v + 1)}\", "
                           f"FIELD->M := {memo_expr(k, v + 1)}, DBCOMMIT(), DBUNLOCK(), 'ok ' + {RS})")
                change = (v + 1, deleted)
            else:
                what = "DBRECALL()" if deleted else "DBDELETE()"
                self.record(f"PENDING {alias} {'R' if deleted else 'D'} {k}")
                out = w.ev(f"{alias}->({what}, DBCOMMIT(), DBUNLOCK(), 'ok ' + {RS})")
                change = (v, not deleted)
            if self.seen(out) != "ok":
                raise Gone() if out.startswith("ERR 24") or self.limited else RuntimeError(out)
            mine[k][1:] = list(change)
            self.record(f"S {alias} {k} {change[0]} {int(change[1])}")
            return
        # Two of its records under the file lock, held for a while.
        self.wait_lock(w, f"{alias}->(FLOCK())")
        time.sleep(self.rng.uniform(0.05, 0.4))
        ks = self.rng.sample(list(mine), min(2, len(mine)))
        parts = []
        for kk in ks:
            rn, vv, _ = mine[kk]
            parts.append(f"DBGOTO({rn}), FIELD->V := {vv + 1}, FIELD->NAME := \"{name_of(kk, vv + 1)}\", "
                         f"FIELD->M := {memo_expr(kk, vv + 1)}")
        for kk in ks:
            self.record(f"PENDING {alias} C {kk} {mine[kk][1] + 1}")
        out = w.ev(f"{alias}->({', '.join(parts)}, DBCOMMIT(), DBUNLOCK(), 'ok ' + {RS})")
        if self.seen(out) != "ok":
            raise Gone() if out.startswith("ERR 24") or self.limited else RuntimeError(out)
        for kk in ks:
            mine[kk][1] += 1
            self.record(f"S {alias} {kk} {mine[kk][1]} {int(mine[kk][2])}")

    def run(self):
        self.spawn()
        while not stop.is_set():
            try:
                self.op(self.worker)
                bump("ops")
            except Gone:
                if self.limited:
                    bump("diskfull")
                with self.lock:
                    self.worker.kill()
                self.record("GONE")
                if not stop.is_set():
                    self.spawn()
            except Exception as e:  # a wrong answer is a failure of the soak
                self.record(f"FAILED {e}")
                failures.append(f"worker {self.slot}: {e}")
                stop.set()
        with self.lock:
            self.worker.kill()


def read_log(path):
    """Committed state per (alias, k) and the pending operations of each GONE.

    An operation on two records under the file lock logs a PENDING line for
    each before it runs; a worker gone before its S lines leaves every one of
    them uncertain, not only the last."""
    state, uncertain, pending = {}, {}, []
    for line in open(path):
        f = line.split()
        if f[0] == "PENDING":
            pending.append(f)
        elif f[0] == "A":
            state[(f[1], int(f[2]))] = (1, False)
            pending = []
        elif f[0] == "S":
            state[(f[1], int(f[2]))] = (int(f[3]), f[4] == "1")
            pending = []
        elif f[0] == "GONE":
            for p in pending:
                uncertain.setdefault((p[1], int(p[3])), []).append(p[2])
            pending = []
    return state, uncertain


def hog_append_locks(folder):
    """Holds the append byte of the FPT table or of its memo file past the
    timeout round now and then: appends, memo writes and header rewrites
    wait, and the committers' "Lock timeout!" is answered with a retry."""
    rng = random.Random(opt.seed + 1)
    while not stop.wait(rng.uniform(1.5, 4)):
        path = os.path.join(folder, rng.choice(["sf.dbf", "sf.fpt"]))
        fd = os.open(path, os.O_RDWR)
        try:
            fcntl.lockf(fd, fcntl.LOCK_EX, 1, LOCK_BASE, 0)
            bump("hogs")
            stop.wait(rng.uniform(1.5, 3.0))
            fcntl.lockf(fd, fcntl.LOCK_UN, 1, LOCK_BASE, 0)
        finally:
            os.close(fd)


failures = []
faulthandler.dump_traceback_later(opt.seconds + 240, exit=True)
with tempfile.TemporaryDirectory(prefix="soak") as folder:
    for alias, driver in TABLES.items():
        exprs = [f'DBCREATE("{alias.lower()}", {{{{"W","N",3,0}},{{"K","N",10,0}},{{"V","N",6,0}},'
                 f'{{"NAME","C",20,0}},{{"M","M",10,0}}}}, "{driver}")',
                 f'DBUSEAREA(.T., "{driver}", "{alias.lower()}")']
        for bag, name, key, cond in ORDERS[alias]:
            if cond:
                exprs.append(f'ORDCONDSET("{cond}", {{|| {cond}}})')
            exprs.append(f'ORDCREATE("{bag}", "{name}", "{key}", {{|| {key}}})')
        exprs.append("DBCLOSEAREA()")
        subprocess.run([XDOT, *[a for e in exprs for a in ("-e", e)]], cwd=folder, check=True, capture_output=True)
    logs = [open(os.path.join(folder, f"w{i}.log"), "w") for i in range(opt.processes)]
    owners = [Owner(folder, i + 1, logs[i]) for i in range(opt.processes)]
    start = time.time()
    for o in owners:
        o.start()
    hog = threading.Thread(target=hog_append_locks, args=(folder,), daemon=True)
    hog.start()
    rng = random.Random(opt.seed)
    while time.time() - start < opt.seconds and not stop.is_set():
        time.sleep(rng.uniform(0.3, 1.5))
        victim = rng.choice(owners)
        if rng.random() < 0.3:
            victim.full_next = True  # its next worker runs on a nearly full disk
        with victim.lock:
            if victim.worker:
                victim.worker.kill()
                bump("killed")
    stop.set()
    hog.join(timeout=10)
    for o in owners:
        o.join(timeout=60)
    elapsed = time.time() - start
    for f in logs:
        f.close()
    for o in owners:
        bump("timeoutrounds", o.retired_rounds + o.rounds)

    # Every table and index verifies clean, as the next program finds them
    # (its open rolls back a change a kill interrupted; nothing is
    # reindexed), and the tables hold exactly what the logs say. A record
    # left without its keys is a problem like any other.
    logs_read = [read_log(os.path.join(folder, f"w{i}.log")) for i in range(opt.processes)]
    records = keys = 0
    for alias, driver in TABLES.items():
        opened = subprocess.run([XDOT, "-e", f'DBUSEAREA(.T., "{driver}", "{alias.lower()}", , .T.)', "-e",
                                 "DBCLOSEAREA()"], cwd=folder, capture_output=True, text=True)
        if opened.returncode != 0:
            failures.append(f"{alias}: the next program cannot open it: {opened.stdout[-300:]}{opened.stderr[-300:]}")
        verify = [XTAB, "verify", alias.lower(), *INDEX_FILES[alias]]
        p = subprocess.run(verify, cwd=folder, capture_output=True, text=True)
        m = re.search(r"(\d+) keys checked", p.stdout)
        if m:
            keys += int(m.group(1))
        else:
            failures.append(f"{alias}: verify checked no index: {p.stdout[-500:]}")
        if p.returncode != 0:
            problems = [line for line in p.stdout.splitlines() if not re.search(r": \d+ problems?; ", line)]
            for line in problems:
                if re.search(r"record (\d+) has (no key|the stale key|a key its condition excludes)", line):
                    bump("inflight", 1)
                failures.append(f"{alias}: verify exit {p.returncode}: {line}")
            if not problems:
                failures.append(f"{alias}: verify exit {p.returncode}: {p.stdout[-1000:]}{p.stderr[-300:]}")
        p = subprocess.run([XTAB, "export", "--json", alias.lower()], cwd=folder, capture_output=True, text=True)
        if p.returncode != 0:
            failures.append(f"{alias}: export failed: {p.stderr}")
            continue
        rows = json.loads(p.stdout)
        records += len(rows)
        found = {}
        for r in rows:
            if r["W"] == 0 and r["K"] == 0:
                continue  # a blank record of an append cut short
            key = (alias, r["K"])
            if key in found:
                failures.append(f"{alias} k {r['K']}: two records")
            found[key] = r
        for state, uncertain in logs_read:
            for (a, k), (v, deleted) in state.items():
                if a != alias:
                    continue
                r = found.pop((a, k), None)
                ops = uncertain.get((a, k), [])
                if r is None:
                    failures.append(f"{a} k {k}: committed record lost")
                    continue
                ok_v = {v} | ({v + 1} if "C" in ops else set())
                ok_del = {deleted} | ({not deleted} if ("D" in ops or "R" in ops) else set())
                if r["V"] not in ok_v or r["_DELETED"] not in ok_del:
                    failures.append(f"{a} k {k}: V {r['V']} deleted {r['_DELETED']}, logged {v} {deleted} {ops}")
                elif r["NAME"] != name_of(k, r["V"]) or r["NOTE" if "NOTE" in r else "M"] != memo_of(k, r["V"]):
                    failures.append(f"{a} k {k}: name or memo does not match version {r['V']}: {r['NAME']} "
                                    f"{r['NOTE' if 'NOTE' in r else 'M'][:12]}, logged {v} {ops}")
            for (a, k), ops in uncertain.items():
                if a == alias and "A" in ops:
                    found.pop((a, k), None)  # an append in flight may have landed
        for (a, k), r in found.items():
            failures.append(f"{a} k {k}: a record no log committed")
    n = max(opt.processes, 1)
    print(f"soak: {elapsed:.0f} s, {opt.processes} processes, seed {opt.seed}")
    print(f"soak: {stats['ops']} operations, {stats['ops'] / elapsed / n:.1f} per second per process")
    print(f"soak: {stats['killed']} processes killed, {stats['diskfull']} disk-full faults, "
          f"{stats['lockretries']} lock retries, {stats['timeoutrounds']} \"Lock timeout!\" rounds retried, "
          f"{stats['hogs']} append locks held past the timeout, {stats['workers']} workers started")
    if stats["hogs"] and not stats["timeoutrounds"]:
        failures.append("the append lock was held past the timeout, yet no \"Lock timeout!\" was retried")
    print(f"soak: {stats['inflight']} records left without their keys (each a problem)")
    print(f"soak: {records} records and {keys} keys verified, {len(failures)} problems, "
          f"{sum(1 for f in failures if 'lost' in f)} committed records lost")
    for f in failures[:30]:
        print("FAIL", f)
    if failures and opt.keep:
        shutil.copytree(folder, opt.keep, dirs_exist_ok=True)
        print(f"soak: tables and logs kept in {opt.keep}")
    sys.exit(1 if failures else 0)
