#!/bin/sh
# Installs the build into a scratch prefix and checks what a user gets: the
# tools (each answers --help), the partner-library headers, and a pkg-config
# file whose flags compile a partner library against the installed headers.
# Usage: install_check.sh BUILD_DIR SOURCE_DIR CXX
build=$1 source=$2 cxx=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "cmake --install failed"; exit 1; }
fail=0
for tool in xrt xasm xc xdot xtab; do
  [ -x "$prefix/bin/$tool" ] || { echo "bin/$tool missing"; fail=1; continue; }
  "$prefix/bin/$tool" --help >/dev/null 2>&1 || { echo "$tool --help failed"; fail=1; }
done
for header in core/item.h core/gc.h core/memory.h platform/cage.h; do
  [ -f "$prefix/include/xrt/$header" ] || { echo "include/xrt/$header missing"; fail=1; }
done
pc="$prefix/lib/pkgconfig/xrt.pc"
[ -f "$pc" ] || { echo "lib/pkgconfig/xrt.pc missing"; exit 1; }
if command -v pkg-config >/dev/null; then
  flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags xrt) || { echo "pkg-config refuses xrt.pc"; exit 1; }
else
  flags="-I$prefix/include/xrt -std=c++20"
fi
# shellcheck disable=SC2086
"$cxx" $flags -fsyntax-only "$source/tests/dll/partner.cpp" || { echo "the partner library does not compile against the installed headers"; fail=1; }
exit "$fail"
