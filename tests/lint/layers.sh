#!/bin/sh
# Fails when a file under src/ includes a header of a folder on its own layer
# or above it (the list in layers.txt), naming the file, the line and the
# include. A folder missing from the list is reported too, so a new folder
# must be given its place.
#
# Usage: layers.sh [ROOT [LAYERS]]   (defaults: this repository, layers.txt)
here=$(cd "$(dirname "$0")" && pwd)
root=${1:-$(cd "$here/../.." && pwd)}
layers=${2:-$here/layers.txt}

find "$root/src" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.def' \) -print0 |
  xargs -0 -r awk -v root="$root/src/" -v layers="$layers" '
  BEGIN {
    n = 0
    while ((getline line < layers) > 0) {
      sub(/#.*/, "", line)
      if (split(line, names, /[ \t]+/) == 0) continue
      ++n
      for (i in names) if (names[i] != "") level[names[i]] = n
    }
  }
  FNR == 1 {
    name = substr(FILENAME, length(root) + 1)
    folder = name; sub(/\/.*/, "", folder)
    if (!(folder in level) && !(folder in unknown)) {
      unknown[folder] = 1
      printf "src/%s: folder %s has no place in layers.txt\n", name, folder
      bad = 1
    }
  }
  /^[ \t]*#[ \t]*include[ \t]*"/ {
    target = $0
    sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
    if (index(target, "/") == 0) next
    to = target; sub(/\/.*/, "", to)
    if (to == folder || !(folder in level)) next
    if (!(to in level) || level[to] >= level[folder]) {
      printf "src/%s:%d: includes \"%s\" (%s is not below %s)\n", name, FNR, target, to, folder
      bad = 1
    }
  }
  END {
    if (bad) print "Includes must point down the layers of tests/lint/layers.txt; call upward through a registered hook." > "/dev/stderr"
    exit bad
  }' || exit 1
