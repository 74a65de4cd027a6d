#!/bin/sh
# Runs os_calls.sh on a scratch tree of lines it must and must not report.
here=$(cd "$(dirname "$0")" && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/rtl" "$tree/src/platform" "$tree/tools/x"

# Each line must be reported on its own.
cat > "$tree/src/rtl/calls.cpp" <<'CASES'
int fd = open(path, O_RDONLY);
  n = read(fd, buf, 10);
if (write(1, "x", 1) < 0) {}
fcntl(fd, F_SETFL, 0);
void* p = mmap(nullptr, n, 0, 0, -1, 0);
sigaction(SIGSEGV, &sa, nullptr);
x = ::write(fd, b, n);
(void)read (fd, b, n);
return open(p, 0);
CASES
# None of these lines may be reported.
cat > "$tree/tools/x/clean.cpp" <<'CASES'
stream.read(buffer, n);
file->write(data);
bool Reader::read(char* b) { return true; }
n = FileRead(f, b, n);
fread(b, 1, n, fp);
pwrite(fd, b, n, 0);
reopen(x);
// comments may say write(fd) freely
x = y;  // or open( here
#include <fcntl.h>
int open_count = 0;
int n = ::write(fd, b, n);  // not an OS call
CASES
echo 'int fd = open(path, 0);' > "$tree/src/platform/file.cpp"

output=$(sh "$here/os_calls.sh" "$tree" 2>/dev/null)
rc=$?
fail=0
[ "$rc" -ne 0 ] || { echo "expected a failing status"; fail=1; }
expected=$(wc -l < "$tree/src/rtl/calls.cpp")
for n in $(seq 1 "$expected"); do
  printf '%s\n' "$output" | grep -q "^src/rtl/calls.cpp:$n:" || { echo "missed calls.cpp line $n"; fail=1; }
done
if printf '%s\n' "$output" | grep -v '^src/rtl/calls.cpp:'; then
  echo "reported lines above that are not OS calls"
  fail=1
fi
rm -rf "$tree/src/rtl"
sh "$here/os_calls.sh" "$tree" > /dev/null 2>&1 || { echo "a clean tree fails"; fail=1; }
exit "$fail"
