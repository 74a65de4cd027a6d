#!/bin/sh
# Executables from the installed tree only: installs into a scratch prefix,
# builds an executable of three modules in a fresh folder with PREFIX/bin/xc,
# moves it alone to another folder and compares its output with the runner's
# on the sources; then a program with two misspelt calls is refused with the
# file and line of each.
# Usage: exe_check.sh BUILD_DIR
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "cmake --install failed"; exit 1; }
mkdir "$scratch/src" "$scratch/elsewhere"
cd "$scratch/src" || exit 1
cat > main.prg <<'PRG'
PROCEDURE Main(cWord)
   LOCAL i
   ? "words:", PCOUNT(), cWord
   FOR i := 1 TO 3
      ?? Twice(i), ""
   NEXT
   Shout("done")
   ERRORLEVEL(3)
RETURN
PRG
cat > twice.prg <<'PRG'
FUNCTION Twice(n)
RETURN n * 2
PRG
cat > shout.prg <<'PRG'
PROCEDURE Shout(c)
   ? UPPER(c)
RETURN
PRG
fail=0
"$prefix/bin/xc" -o app main.prg twice.prg shout.prg || { echo "xc -o app failed"; exit 1; }
mv app "$scratch/elsewhere/"
ls *.xo >/dev/null 2>&1 && { echo "xc -o app left module files behind"; fail=1; }
expected=$("$prefix/bin/xrt" main.prg twice.prg shout.prg -- hello 2>&1)
expectedCode=$?
cd "$scratch/elsewhere" || exit 1
[ "$(ls)" = "app" ] || { echo "the folder holds more than the executable: $(ls)"; fail=1; }
got=$(./app hello 2>&1)
gotCode=$?
[ "$got" = "$expected" ] || { printf 'executable printed:\n%s\nrunner printed:\n%s\n' "$got" "$expected"; fail=1; }
[ "$gotCode" = "$expectedCode" ] && [ "$gotCode" = 3 ] || { echo "exit codes: executable $gotCode, runner $expectedCode, expected 3"; fail=1; }

# An executable is no runner: copying it would carry its program along.
"$prefix/bin/xc" --runner "$scratch/elsewhere/app" -o again main.prg twice.prg shout.prg >/dev/null 2>&1 &&
  { echo "xc took an executable as the runner"; fail=1; }
[ -e again ] && { echo "an executable was written from another one"; fail=1; }

# Two misspelt calls: both listed with file and line, nothing written.
cd "$scratch/src" || exit 1
cat > typo.prg <<'PRG'
PROCEDURE Main
   ? Twise(2)
   Shuot("x")
RETURN
PRG
out=$("$prefix/bin/xc" -o bad typo.prg twice.prg shout.prg 2>&1) && { echo "xc made an executable with missing functions"; fail=1; }
for want in "typo.prg:2: error: TWISE()" "typo.prg:3: error: SHUOT()"; do
  case "$out" in *"$want"*) ;; *) echo "missing '$want' in: $out"; fail=1 ;; esac
done
[ -e bad ] && { echo "an executable was written despite the missing functions"; fail=1; }
# The runner's link check on the same program: a warning per call, and the
# program runs up to the first missing call; --strict and --check refuse it.
out=$("$prefix/bin/xrt" typo.prg twice.prg shout.prg 2>&1)
case "$out" in *"typo.prg:2: warning: TWISE()"*"typo.prg:3: warning: SHUOT()"*) ;; *) echo "xrt link check: $out"; fail=1 ;; esac
case "$out" in *"TWISE"*"no definida"*|*"TWISE"*"undefined"*) ;; *) echo "xrt did not run the program up to the missing call: $out"; fail=1 ;; esac
for mode in --strict --check; do
  out=$("$prefix/bin/xrt" $mode typo.prg twice.prg shout.prg 2>&1) && { echo "xrt $mode ran a program with missing functions"; fail=1; }
  case "$out" in *"typo.prg:2: error: TWISE()"*) ;; *) echo "xrt $mode: $out"; fail=1 ;; esac
done
"$prefix/bin/xrt" --check main.prg twice.prg shout.prg || { echo "xrt --check refused a complete program"; fail=1; }

# Debug information: -g keeps the local names, and //DEBUG (which the
# program never sees) starts the debugger; without -g frames have no names.
"$prefix/bin/xc" -g -o dbgapp main.prg twice.prg shout.prg || { echo "xc -g failed"; fail=1; }
out=$(printf 'locals\ncontinue\n' | ./dbgapp //DEBUG hello 2>&1)
case "$out" in *"stopped (step) at main.prg:"*"local  CWORD = \"hello\""*"words:          1 hello"*) ;;
  *) echo "xc -g executable under //DEBUG: $out"; fail=1 ;; esac
"$prefix/bin/xc" -o plainapp main.prg twice.prg shout.prg || fail=1
out=$(printf 'locals\ncontinue\n' | ./plainapp //DEBUG 2>&1)
case "$out" in *"local  CWORD"*) echo "an executable without -g showed local names"; fail=1 ;; esac
cmp -s dbgapp plainapp && { echo "-g made no difference to the executable"; fail=1; }
exit "$fail"
