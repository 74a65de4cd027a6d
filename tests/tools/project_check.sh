#!/bin/sh
# Project builds: only what changed is compiled again (by content, not by
# time stamps), a header's users are compiled again when it changes, and the
# executable is byte-identical to a clean build of the same sources.
# Usage: project_check.sh XC
xc=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/p" "$scratch/p/inc"
cd "$scratch/p" || exit 1
cat > app.xp <<'XP'
# a project of five modules
output  app
source  main.prg
source  a.prg
source  b.prg    # uses the header too
source  c.prg
source  d.prg
include inc
define  GREETING="hello"
XP
cat > inc/defs.ch <<'CH'
#define FACTOR 10
CH
cat > main.prg <<'PRG'
PROCEDURE Main
   ? GREETING, A(1), B(2), C(3), D(4)
RETURN
PRG
printf '#include "defs.ch"\nFUNCTION A(n)\nRETURN n * FACTOR\n' > a.prg
printf '#include "defs.ch"\nFUNCTION B(n)\nRETURN n + FACTOR\n' > b.prg
printf 'FUNCTION C(n)\nRETURN n - 1\n' > c.prg
printf 'FUNCTION D(n)\nRETURN -n\n' > d.prg
fail=0
step() {  # step NAME EXPECTED-COUNT EXPECTED-OUTPUT
  out=$("$xc" --project app.xp -j 4 2>&1) || { echo "$1: the build failed: $out"; fail=1; return; }
  case "$out" in *"$2 of 5 sources compiled"*) ;; *) echo "$1: expected $2 of 5 compiled, got: $out"; fail=1 ;; esac
  got=$(./app 2>&1)
  [ "$got" = "$3" ] || { echo "$1: the program printed '$got', expected '$3'"; fail=1; }
}
step "clean build" 5 "hello         10         12          2         -4"
step "nothing changed" 0 "hello         10         12          2         -4"
touch c.prg inc/defs.ch
step "times changed, texts did not" 0 "hello         10         12          2         -4"
printf 'FUNCTION C(n)\nRETURN n - 2\n' > c.prg
step "one source changed" 1 "hello         10         12          1         -4"
printf '#define FACTOR 100\n' > inc/defs.ch
step "the header changed" 2 "hello        100        102          1         -4"
sed -i 's/"hello"/"bye"/' app.xp
step "a define changed" 5 "bye        100        102          1         -4"

# The same sources built from nothing elsewhere give the same bytes.
mkdir "$scratch/clean"
cp -r app.xp main.prg a.prg b.prg c.prg d.prg inc "$scratch/clean/"
(cd "$scratch/clean" && "$xc" --project app.xp -j 1 >/dev/null 2>&1) || { echo "the clean build failed"; fail=1; }
cmp -s app "$scratch/clean/app" || { echo "the incremental build differs from a clean build"; fail=1; }

# A compile error fails the build and keeps the last good executable.
cp app app.before
printf 'FUNCTION D(n)\nRETURN -n +\n' > d.prg
"$xc" --project app.xp >/dev/null 2>&1 && { echo "a build with a compile error succeeded"; fail=1; }
cmp -s app app.before || { echo "a failed build changed the executable"; fail=1; }
printf 'FUNCTION D(n)\nRETURN -n\n' > d.prg
step "fixed again" 1 "bye        100        102          1         -4"

# Bad project files are refused with the line.
printf 'output x\nsourse a.prg\n' > bad.xp
out=$("$xc" --project bad.xp 2>&1) && { echo "a bad project file was accepted"; fail=1; }
case "$out" in *"bad.xp:2: unknown setting 'sourse'"*) ;; *) echo "bad project file: $out"; fail=1 ;; esac
exit "$fail"
