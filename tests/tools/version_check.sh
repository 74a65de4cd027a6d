#!/bin/sh
# One version number everywhere: every tool's --version, VERSION() and the
# installed xrt.pc all give the project's version.
# Usage: version_check.sh VERSION BUILD_DIR
version=$1 build=$2
fail=0
for tool in xrt/xrt xasm/xasm xc/xc xdot/xdot xtab/xtab; do
  name=${tool#*/}
  got=$("$build/tools/$tool" --version 2>&1)
  [ "$got" = "$name $version" ] || { echo "$name --version: '$got', expected '$name $version'"; fail=1; }
done
got=$("$build/tools/xdot/xdot" -e 'VERSION()' 2>&1)
[ "$got" = "xrt $version" ] || { echo "VERSION(): '$got', expected 'xrt $version'"; fail=1; }
got=$(sed -n 's/^Version: //p' "$build/tools/install/xrt.pc")
[ "$got" = "$version" ] || { echo "xrt.pc: '$got', expected '$version'"; fail=1; }
exit "$fail"
