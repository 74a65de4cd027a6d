#!/bin/sh
# Fails when a source file under src/ or tools/ outside src/platform/ calls the
# operating system directly: open(, fcntl(, mmap(, read(, write( or
# sigaction(, also written ::open( and so on. Member calls (x.read(, p->write(,
# Type::open() and longer names (FileRead(, fread(, pwrite() do not count,
# nor does text after "//". A line that must name one of these calls anyway
# carries the comment "// not an OS call".
#
# Usage: os_calls.sh [ROOT]   (ROOT defaults to this repository)
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
pattern='(^|[^A-Za-z0-9_.>:])(::)?(open|fcntl|mmap|read|write|sigaction)[[:space:]]*[(]'

for dir in "$root/src" "$root/tools"; do
  [ -d "$dir" ] || continue
  find "$dir" -path "$root/src/platform" -prune -o -type f \
       \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \
          -o -name '*.inc' -o -name '*.def' \) -print0
done | xargs -0 -r awk -v pat="$pattern" -v root="$root/" '
  /not an OS call/ { next }
  {
    code = $0
    sub(/\/\/.*/, "", code)
    if (code ~ pat) {
      name = FILENAME
      if (index(name, root) == 1) name = substr(name, length(root) + 1)
      printf "%s:%d: %s\n", name, FNR, $0
      bad = 1
    }
  }
  END {
    if (bad) print "OS calls outside src/platform/: call the platform layer instead." > "/dev/stderr"
    exit bad
  }'
