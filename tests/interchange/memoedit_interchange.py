#!/usr/bin/env python3
"""A memo field edited with MEMOEDIT, read back by an independent tool.

A program appends a word to a memo through MEMOEDIT's keys (typed ahead
with KEYBOARD) in a 10-column window and saves it into the field; the table
then verifies with xtab, and python3-dbfread reads the new memo with a soft
return (141, 10) at each point where the editor wrapped the line.
Usage: memoedit_interchange.py XRT XTAB
"""
import os
import subprocess
import sys
import tempfile

XRT = os.path.abspath(sys.argv[1])
XTAB = os.path.abspath(sys.argv[2])

PROGRAM = r'''
PROCEDURE Main
   DBCREATE("notes", {{"NAME", "C", 10, 0}, {"NOTE", "M", 10, 0}})
   USE notes NEW EXCLUSIVE
   APPEND BLANK
   FIELD->NAME := "one"
   FIELD->NOTE := "alpha beta gamma delta" + Chr(13) + Chr(10) + "end"
   APPEND BLANK
   FIELD->NAME := "two"
   FIELD->NOTE := "kept"
   GO TOP
   // Ctrl-PgUp, Down twice to the third shown line, End: the word goes
   // after the first paragraph's last word, then Ctrl-W saves.
   KEYBOARD Chr(31) + Chr(24) + Chr(24) + Chr(6) + " epsilon" + Chr(23)
   FIELD->NOTE := MemoEdit(FIELD->NOTE, 0, 0, 5, 9, .T.)
   USE
RETURN
'''

EXPECTED = "alpha beta \x8d\ngamma \x8d\ndelta \x8d\nepsilon\r\nend"


def main():
    import dbfread
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "edit.prg"), "w") as f:
            f.write(PROGRAM)
        r = subprocess.run([XRT, "edit.prg"], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True)
        if r.returncode != 0:
            failures.append(f"the program failed: {r.stderr[:300]!r}")
        v = subprocess.run([XTAB, "verify", "notes"], cwd=folder, capture_output=True, text=True)
        if v.returncode != 0:
            failures.append(f"xtab verify: exit {v.returncode}: {v.stdout[:300]}")
        rows = [dict(row) for row in dbfread.DBF(os.path.join(folder, "notes.dbf"), encoding="latin-1")]
        got = [(row["NAME"], row["NOTE"]) for row in rows]
        if got != [("one", EXPECTED), ("two", "kept")]:
            failures.append(f"dbfread: got {got!r}")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
