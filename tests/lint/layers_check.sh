#!/bin/sh
# Runs layers.sh on a scratch tree: a planted upward include, a peer include
# and an unlisted folder must each be reported; downward and own-folder
# includes must not.
here=$(cd "$(dirname "$0")" && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/core" "$tree/src/vm" "$tree/src/ntx" "$tree/src/cdx"
cat > "$tree/layers.txt" <<'LIST'
# bottom up
core
vm
ntx cdx
LIST
printf '#include "core/item.h"\n#include "vm/vm.h"\n#include <vector>\n' > "$tree/src/vm/run.cpp"
printf '#include "core/item.h"\n#include "vm/vm.h"\n' > "$tree/src/core/stack.cpp"
printf '#include "core/item.h"\n#include "cdx/cdx.h"\n' > "$tree/src/ntx/seek.cpp"

fail=0
output=$(sh "$here/layers.sh" "$tree" "$tree/layers.txt" 2>/dev/null) && { echo "expected a failing status"; fail=1; }
for want in 'src/core/stack.cpp:2: includes "vm/vm.h"' 'src/ntx/seek.cpp:2: includes "cdx/cdx.h"'; do
  printf '%s\n' "$output" | grep -qF "$want" || { echo "missed: $want"; fail=1; }
done
[ "$(printf '%s\n' "$output" | wc -l)" -eq 2 ] || { echo "reported more than the two upward includes:"; printf '%s\n' "$output"; fail=1; }

rm "$tree/src/core/stack.cpp" "$tree/src/ntx/seek.cpp"
sh "$here/layers.sh" "$tree" "$tree/layers.txt" >/dev/null 2>&1 || { echo "a clean tree fails"; fail=1; }
mkdir -p "$tree/src/extra" && echo '' > "$tree/src/extra/a.cpp"
sh "$here/layers.sh" "$tree" "$tree/layers.txt" 2>/dev/null | grep -q 'folder extra has no place' || { echo "an unlisted folder passes"; fail=1; }
exit "$fail"
