#!/usr/bin/env python3
"""Tables in DOS code page 850 exchanged with python3-dbf.

python3-dbf writes a table with codepage='cp850'; a program of this system
(Windows-1252, the default) reads its letters right, changes and appends
records, and python3-dbf reads the same letters back. A character that
CP850 cannot hold is refused on write and the table keeps its old value; a
program running in CP850 (//CODEPAGE:850) reads the bytes as they are; with
SETTRANSLATE(.F.) a 1252 program gets the raw CP850 bytes.
xtab lists the table's letters with and without --codepage 850.
Usage: codepage_interchange.py XRT XTAB
"""
import os
import subprocess
import sys
import tempfile

import dbf

XRT = os.path.abspath(sys.argv[1])
XTAB = os.path.abspath(sys.argv[2])
NAMES = ["Müller", "Ñandú", "Çà va", "Øre"]
failures = []


def check(what, got, expected):
    if got != expected:
        failures.append(f"{what}: got {got!r}, expected {expected!r}")


def run(folder, source, *words):
    path = os.path.join(folder, "t.prg")
    with open(path, "w", encoding="utf-8") as f:
        f.write(source)
    args = [XRT, path] + (["--"] + list(words) if words else [])
    r = subprocess.run(args, cwd=folder, capture_output=True, text=True, encoding="utf-8")
    if r.returncode != 0:
        failures.append(f"xrt failed ({r.returncode}): {r.stderr.strip()[:400]}")
    return r.stdout.splitlines()


def python_names(folder):
    t = dbf.Table(os.path.join(folder, "people.dbf"))
    t.open()
    names = [r.name.rstrip() for r in t]
    check("code page python3-dbf sees", str(t.codepage).split()[0], "cp850")
    t.close()
    return names


with tempfile.TemporaryDirectory() as folder:
    t = dbf.Table(os.path.join(folder, "people.dbf"), "name C(20); n N(5,0)", codepage="cp850")
    t.open(dbf.READ_WRITE)
    for i, n in enumerate(NAMES):
        t.append((n, i))
    t.close()

    out = run(folder, """PROCEDURE Main
   USE people
   DO WHILE !Eof()
      ? RTrim( FIELD->name )
      SKIP
   ENDDO
RETURN
""")
    check("names read in 1252", out, NAMES)

    out = run(folder, """PROCEDURE Main
   LOCAL e, old := ErrorBlock( {| x | Break( x ) } )
   USE people
   REPLACE name WITH "Müller-Lüd"
   APPEND BLANK
   REPLACE name WITH "Zoë Ærø", n WITH 9
   GO 2
   BEGIN SEQUENCE
      REPLACE name WITH "Œuvre"
   RECOVER USING e
      ? e:genCode, e:subSystem
   END
   ErrorBlock( old )
   ? RTrim( FIELD->name )
RETURN
""")
    check("refused write", out, ["        24 DBFNTX", "Ñandú"])
    check("names read back by python3-dbf", python_names(folder), ["Müller-Lüd", "Ñandú", "Çà va", "Øre", "Zoë Ærø"])

    out = run(folder, """PROCEDURE Main
   USE people
   ? RTrim( FIELD->name ), SetCodePage()
RETURN
""", "//CODEPAGE:850")
    check("read by a CP850 program", out, ["Müller-Lüd        850"])

    out = run(folder, """PROCEDURE Main
   SetTranslate( .F. )
   USE people
   ? Asc( SubStr( FIELD->name, 2, 1 ) )
RETURN
""")
    check("raw byte of ü in CP850", out, ["       129"])

    for words in (["export"], ["export", "--codepage", "850"]):
        r = subprocess.run([XTAB] + words + [os.path.join(folder, "people.dbf")], capture_output=True, text=True,
                           encoding="utf-8")
        names = [line.split(",")[0] for line in r.stdout.splitlines()[1:]]
        check("xtab " + " ".join(words), names, ["Müller-Lüd", "Ñandú", "Çà va", "Øre", "Zoë Ærø"])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("code page interchange: all values matched")
