/*
 * Tests the file layer against real files in temporary folders: error codes, path lookup, reading
 * and writing, share modes, record locks and folder operations. Most checks set the last error
 * code to 0, make one call, then compare both its result and the code, because a code left over
 * from an earlier call would spoil the check. Sharing and locking are tried between two handles of
 * this process and against a second process. For the latter, RunChild starts a named role, which
 * makes one attempt and answers its error code.
 */
#include "platform/file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "helpers.h"

namespace xrt::platform {
namespace {

using test::TempDir;

// Reads through the standard library, so the layer under test is not checked by itself. A file
// that cannot be opened also gives an empty string.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// bytes are written before the next call looks at them.
void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Child role: opens the file named by arg for reading (no denial), answers
// the code of the attempt (0 success).
int OpenForReadingChild(const char* path) {
  // Cleared first, so that 0 at the end means success.
  SetLastErrorCode(0);
  const FileHandle f = FileOpen(path, false);
  if (f != kNoFile) FileClose(f);
  return static_cast<int>(LastErrorCode());
}

// Child role: arg is "lock PATH OFFSET LENGTH", "delete PATH" or
// "rename PATH TO"; answers the code of the attempt (0 success).
int FileOperationChild(const char* arg) {
  // Words are split at white space, so these paths must not contain spaces.
  std::istringstream words(arg);
  std::string op, path, other;
  words >> op >> path;
  SetLastErrorCode(0);
  if (op == "lock") {
    uint64_t offset = 0, length = 0;
    words >> offset >> length;
    const FileHandle f = FileOpen(path.c_str(), true);
    // An answer outside the codes the tests expect, so a failed open is not taken for a refused
    // lock.
    if (f == kNoFile) return 100;
    (void)FileLock(f, offset, length);
    // The lock's code is read after this close, so a successful close has to leave it unchanged.
    FileClose(f);
  } else if (op == "delete") {
    (void)FileDelete(path.c_str());
  } else {
    // Any word other than lock or delete is handled as a rename.
    words >> other;
    (void)FileRename(path.c_str(), other.c_str());
  }
  return static_cast<int>(LastErrorCode());
}

// The strings here are the ones the RunChild calls pass, so both must change together.
const test::ChildRoles roles({{"open-for-reading", OpenForReadingChild}, {"file-op", FileOperationChild}});

// Several errno values share a code, such as EACCES, EPERM, EROFS and EISDIR with 5, so the
// mapping cannot be turned back.
TEST(ErrorCode, MapsErrnoValues) {
  const struct {
    int err;
    uint32_t code;
  } cases[] = {
      {0, 0},        {ENOENT, 2}, {ENOTDIR, 3},   {EMFILE, 4},  {ENFILE, 4},   {EACCES, 5},     {EPERM, 5},
      {EROFS, 5},    {EISDIR, 5}, {EBADF, 6},     {ENOMEM, 8},  {EXDEV, 17},   {EBUSY, 32},     {ETXTBSY, 32},
      {EEXIST, 80},  {EINVAL, 87}, {ENOSPC, 112}, {EDQUOT, 112}, {ENOTEMPTY, 145}, {ENAMETOOLONG, 206},
      {EIO, 31},     {EAGAIN, 31},
  };
  for (const auto& c : cases) EXPECT_EQ(Win32CodeFromErrno(c.err), c.code) << "errno " << c.err;
}

TEST(FilePaths, OpensAnyCaseAndEitherSeparator) {
  TempDir dir;
  ASSERT_TRUE(MakeDir((dir / "Dir").c_str()));
  FileHandle f = FileCreate((dir / "Dir/File.TXT").c_str());
  ASSERT_NE(f, kNoFile);
  ASSERT_EQ(FileWrite(f, "data", 4), 4);
  FileClose(f);

  // Covers other case in the folder and the file name, backslashes, a doubled separator, and a
  // ".." that leaves and re-enters the folder under another spelling.
  for (const char* name : {"Dir/File.TXT", "dir/file.txt", "DIR\\FILE.txt", "dIr\\\\fiLE.TXT", "./dir/../DIR/file.txt"}) {
    f = FileOpen((dir / name).c_str(), false);
    ASSERT_NE(f, kNoFile) << name;
    // Zeroed and larger than the 4 bytes read, so the text is terminated for the comparison.
    char buffer[8] = {};
    EXPECT_EQ(FileRead(f, buffer, sizeof buffer), 4) << name;
    EXPECT_EQ(std::string(buffer), "data") << name;
    FileClose(f);
    EXPECT_TRUE(FileExists((dir / name).c_str())) << name;
  }

  // A missing last part gives 2, a missing folder on the way gives 3, and so does a file used as a
  // folder.
  const struct {
    const char* name;
    uint32_t code;
  } missing[] = {
      {"dir/nothere.txt", 2},
      {"nodir/file.txt", 3},
      {"dir/file.txt/below", 3},
      {"dir", 5},  // a folder does not open as a file
  };
  for (const auto& m : missing) {
    SetLastErrorCode(0);
    EXPECT_EQ(FileOpen((dir / m.name).c_str(), false), kNoFile) << m.name;
    EXPECT_EQ(LastErrorCode(), m.code) << m.name;
  }
}

TEST(FilePaths, CreateReusesAnExistingNameAndKeepsANewOne) {
  TempDir dir;
  ASSERT_TRUE(MakeDir((dir / "Data").c_str()));
  Put(dir / "Data/CUST.DBF", "old contents");
  // Any spelling of an existing file empties that file.
  FileHandle f = FileCreate((dir / "data\\cust.dbf").c_str());
  ASSERT_NE(f, kNoFile);
  FileClose(f);
  // Read back under the original spelling, which shows that the old file itself was emptied.
  EXPECT_EQ(Contents(dir / "Data/CUST.DBF"), "");
  // A new file is created as named, inside the folder found case-insensitively.
  f = FileCreate((dir / "DATA/New.Ntx").c_str());
  ASSERT_NE(f, kNoFile);
  FileClose(f);
  // The standard library looks up the exact name, so the case given for the new file must have
  // been kept.
  EXPECT_TRUE(std::filesystem::exists(dir / "Data/New.Ntx"));
  // Two entries, CUST.DBF and New.Ntx: no second file appeared under the lower-case spelling.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "Data"), {}), 2);
}

TEST(FileIo, ReadWriteSeekTruncate) {
  TempDir dir;
  FileHandle f = FileCreate((dir / "t.bin").c_str());
  ASSERT_NE(f, kNoFile);
  EXPECT_EQ(FileWrite(f, "0123456789", 10), 10);
  // Origin 0 is the start, 1 the current position and 2 the end. The answer is the new position
  // from the start, so -4 from position 10 gives 6 on the next line.
  EXPECT_EQ(FileSeek(f, 0, 2), 10);
  EXPECT_EQ(FileSeek(f, -4, 1), 6);
  char buffer[16] = {};
  // Sixteen bytes are asked for, but just 6 to 9 remain.
  EXPECT_EQ(FileRead(f, buffer, sizeof buffer), 4);  // short only at end of file
  EXPECT_EQ(std::string(buffer), "6789");
  EXPECT_EQ(FileRead(f, buffer, sizeof buffer), 0);
  EXPECT_TRUE(FileTruncate(f, 3));
  // The position was 10 before the cut; seeking to the end shows the new length of 3.
  EXPECT_EQ(FileSeek(f, 0, 2), 3);
  EXPECT_TRUE(FileFlush(f));
  EXPECT_TRUE(FileClose(f));
  EXPECT_EQ(Contents(dir / "t.bin"), "012");

  // A handle opened for reading neither writes nor truncates, yet its
  // record locks exclude other handles.
  const FileHandle reader = FileOpen((dir / "t.bin").c_str(), false);
  ASSERT_NE(reader, kNoFile);
  SetLastErrorCode(0);
  EXPECT_EQ(FileWrite(reader, "x", 1), -1);
  EXPECT_EQ(LastErrorCode(), 5u);
  EXPECT_FALSE(FileTruncate(reader, 0));
  EXPECT_TRUE(FileLock(reader, 0, 1));
  const FileHandle writer = FileOpen((dir / "t.bin").c_str(), true);
  EXPECT_FALSE(FileLock(writer, 0, 1));
  FileClose(writer);
  FileClose(reader);
  EXPECT_EQ(Contents(dir / "t.bin"), "012");

  // A file created again is empty.
  f = FileCreate((dir / "t.bin").c_str());
  ASSERT_NE(f, kNoFile);
  EXPECT_EQ(FileSeek(f, 0, 2), 0);
  FileClose(f);

  SetLastErrorCode(0);
  // The handle is closed too, yet the code is 87 and not 6: the bad origin is noticed before the
  // handle.
  EXPECT_EQ(FileSeek(f, 0, 3), -1);
  EXPECT_EQ(LastErrorCode(), 87u);
  EXPECT_EQ(FileRead(f, buffer, 1), -1);  // closed handle
  // The code changes from 87 to 6 without a reset, so the failed read set it.
  EXPECT_EQ(LastErrorCode(), 6u);
  EXPECT_FALSE(FileClose(f));
}

TEST(FileIo, ReadOnlyFiles) {
  TempDir dir;
  // The read-only attribute applies to later opens, not to the handle that creates the file.
  FileHandle f = FileCreate((dir / "ro.txt").c_str(), ShareMode::DenyNone, kAttrReadOnly);
  ASSERT_NE(f, kNoFile);
  EXPECT_EQ(FileWrite(f, "x", 1), 1);  // the creating handle still writes
  FileClose(f);
  // Root could open the file for writing, so the rest is skipped. The write through the creating
  // handle has been checked by then.
  if (geteuid() == 0) GTEST_SKIP() << "root ignores file permissions";
  SetLastErrorCode(0);
  EXPECT_EQ(FileOpen((dir / "ro.txt").c_str(), true), kNoFile);
  EXPECT_EQ(LastErrorCode(), 5u);
}

// One pair of opens of the same file. conflict says whether the second must fail while the first
// is still open.
struct ShareCase {
  bool firstWrites;
  ShareMode first;
  bool secondWrites;
  ShareMode second;
  bool conflict;
};

// Used in failure messages. There is no default label, so a compiler can warn when an enumerator
// is added; the final return covers values outside the enum.
const char* Name(ShareMode m) {
  switch (m) {
    case ShareMode::DenyNone: return "DenyNone";
    case ShareMode::DenyWrite: return "DenyWrite";
    case ShareMode::DenyRead: return "DenyRead";
    case ShareMode::Exclusive: return "Exclusive";
  }
  return "?";
}

// Labels a failing row, for example "read DenyWrite then write DenyNone".
std::string Describe(const ShareCase& c) {
  std::ostringstream s;
  s << (c.firstWrites ? "write " : "read ") << Name(c.first) << " then " << (c.secondWrites ? "write " : "read ")
    << Name(c.second);
  return s.str();
}

TEST(FileShare, SecondOpenerConflictsWithDenials) {
  using enum ShareMode;
  // The check runs both ways: the second open must respect the first one's denial, and its own
  // denial must not hit access already given. So a DenyWrite open fails after a writer that denies
  // nothing, but succeeds after a reader. A writing handle also conflicts with DenyRead.
  const ShareCase cases[] = {
      {false, DenyNone, false, DenyNone, false},  {true, DenyNone, true, DenyNone, false},
      {false, DenyWrite, false, DenyNone, false}, {false, DenyWrite, true, DenyNone, true},
      {true, DenyNone, false, DenyWrite, true},   {false, DenyNone, false, DenyWrite, false},
      {true, DenyWrite, false, DenyNone, false},  {false, DenyRead, false, DenyNone, true},
      {true, DenyNone, true, DenyRead, true},     {false, Exclusive, false, DenyNone, true},
      {false, DenyNone, false, Exclusive, true},  {true, Exclusive, true, Exclusive, true},
  };
  TempDir dir;
  const std::string path = dir / "shared.dbf";
  Put(path, "x");
  for (const ShareCase& c : cases) {
    const FileHandle a = FileOpen(path.c_str(), c.firstWrites, c.first);
    ASSERT_NE(a, kNoFile) << Describe(c);
    // Reset between the two opens, so the code belongs to the second.
    SetLastErrorCode(0);
    const FileHandle b = FileOpen(path.c_str(), c.secondWrites, c.second);
    EXPECT_EQ(b == kNoFile, c.conflict) << Describe(c);
    // A successful open must also leave the code at 0.
    EXPECT_EQ(LastErrorCode(), c.conflict ? 32u : 0u) << Describe(c);
    if (b != kNoFile) FileClose(b);
    FileClose(a);
    // Closing releases the share: the second open now succeeds.
    const FileHandle again = FileOpen(path.c_str(), c.secondWrites, c.second);
    EXPECT_NE(again, kNoFile) << Describe(c);
    FileClose(again);
  }
}

TEST(FileShare, CreateDoesNotEmptyAFileItMayNotHave) {
  TempDir dir;
  const std::string path = dir / "busy.dbf";
  Put(path, "keep me");
  const FileHandle owner = FileOpen(path.c_str(), false, ShareMode::DenyWrite);
  ASSERT_NE(owner, kNoFile);
  SetLastErrorCode(0);
  EXPECT_EQ(FileCreate(path.c_str()), kNoFile);
  EXPECT_EQ(LastErrorCode(), 32u);
  // The share check has to come before the file is emptied; in the other order a refused create
  // would already have destroyed the contents.
  EXPECT_EQ(Contents(path), "keep me");
  FileClose(owner);
}

TEST(FileShare, DenialHoldsAgainstOtherProcesses) {
  TempDir dir;
  const std::string path = dir / "excl.dbf";
  Put(path, "x");
  std::string out, err;
  const FileHandle owner = FileOpen(path.c_str(), true, ShareMode::Exclusive);
  ASSERT_NE(owner, kNoFile);
  EXPECT_EQ(test::RunChild("open-for-reading", path, out, err), 32) << err;
  FileClose(owner);
  // The same attempt succeeds once the owner is closed, so the 32 above came from the denial and
  // not from the path.
  EXPECT_EQ(test::RunChild("open-for-reading", path, out, err), 0) << err;
}

TEST(FileLocks, ConflictPerHandleAndStayClearOfShareBytes) {
  TempDir dir;
  const std::string path = dir / "locks.dbf";
  Put(path, "x");
  const FileHandle a = FileOpen(path.c_str(), true);
  const FileHandle b = FileOpen(path.c_str(), true);
  ASSERT_NE(a, kNoFile);
  ASSERT_NE(b, kNoFile);

  EXPECT_TRUE(FileLock(a, 1000, 10));  // beyond end of file
  SetLastErrorCode(0);
  // Bytes 1005 to 1014 overlap 1000 to 1009, which a holds, although both handles belong to one
  // process.
  EXPECT_FALSE(FileLock(b, 1005, 10));
  EXPECT_EQ(LastErrorCode(), 33u);
  EXPECT_TRUE(FileLock(b, 1010, 10));  // adjacent, no overlap
  EXPECT_TRUE(FileUnlock(a, 1000, 10));
  // With a's range released, b holds 1005 to 1009 beside its 1010 to 1019.
  EXPECT_TRUE(FileLock(b, 1005, 5));

  FileClose(b);  // drops b's locks
  // Bytes 1005 to 1014 touch both ranges b held, so this works only if the close dropped both.
  EXPECT_TRUE(FileLock(a, 1005, 10));

  // A range running past 2^32 is cut there: it neither blocks openers nor,
  // when unlocked, drops the handle's share lock.
  EXPECT_TRUE(FileLock(a, 0xFFFFFF00u, 0x1000));
  const FileHandle c = FileOpen(path.c_str(), true);
  EXPECT_NE(c, kNoFile);
  FileClose(c);
  EXPECT_TRUE(FileUnlock(a, 0xFFFFFF00u, 0x1000));
  // Handle a is still open for writing, so a DenyWrite open must fail. It would succeed if the
  // unlock above had removed a's share lock.
  EXPECT_EQ(FileOpen(path.c_str(), false, ShareMode::DenyWrite), kNoFile);

  EXPECT_TRUE(FileLock(a, 5, 0));  // empty range
  SetLastErrorCode(0);
  // A range starting at 2^32 has nothing left after the cut, and is refused as invalid with 87.
  EXPECT_FALSE(FileLock(a, uint64_t{1} << 32, 1));
  EXPECT_EQ(LastErrorCode(), 87u);
  FileClose(a);
}

// A handle's own ranges: no second lock over them, and an unlock names
// exactly one of them.
TEST(FileLocks, OwnRangesRefuseRelockAndStrayUnlock) {
  TempDir dir;
  const std::string path = dir / "own.dbf";
  Put(path, "x");
  const FileHandle a = FileOpen(path.c_str(), true);
  ASSERT_NE(a, kNoFile);
  ASSERT_TRUE(FileLock(a, 1000, 10));
  ASSERT_TRUE(FileLock(a, 1010, 10));  // adjacent: the kernel merges, this layer does not
  // The rows depend on their order, since each starts from the ranges the earlier ones left. 995+6
  // reaches byte 1000 and is refused, while 990+10 stops at 999 and succeeds. Unlocking 1000+20
  // spans two ranges and 1000+5 is part of one, so both give 158. 1015+5 can be locked once
  // 1010+10 is released.
  const struct {
    bool unlock;
    uint64_t offset, length;
    uint32_t code;  // 0 success
  } cases[] = {
      {false, 1000, 10, 33}, {false, 1005, 1, 33}, {false, 995, 6, 33}, {false, 1019, 5, 33},
      {false, 990, 10, 0},   {true, 1000, 20, 158}, {true, 1000, 5, 158}, {true, 500, 1, 158},
      {true, 1010, 10, 0},   {true, 1010, 10, 158}, {false, 1015, 5, 0},  {true, 1000, 10, 0},
      {true, 990, 10, 0},    {true, 1015, 5, 0},    {true, 1015, 5, 158},
  };
  for (const auto& c : cases) {
    SetLastErrorCode(0);
    const bool ok = c.unlock ? FileUnlock(a, c.offset, c.length) : FileLock(a, c.offset, c.length);
    // Result and code are compared separately: a refusal must set its code, and a success must
    // leave 0.
    EXPECT_EQ(ok, c.code == 0) << (c.unlock ? "unlock " : "lock ") << c.offset << "+" << c.length;
    EXPECT_EQ(LastErrorCode(), c.code) << (c.unlock ? "unlock " : "lock ") << c.offset << "+" << c.length;
  }
  // A descriptor number reused after close starts with no ranges.
  ASSERT_TRUE(FileLock(a, 7, 1));
  // Closed with 7+1 still locked, so a stale entry would be there for the next handle to find.
  FileClose(a);
  // POSIX hands out the lowest free descriptor, so this open is likely to get the number just
  // closed.
  const FileHandle b = FileOpen(path.c_str(), true);
  ASSERT_NE(b, kNoFile);
  // The new handle owns no range to unlock, and the lock that follows shows the old one is gone as
  // well.
  EXPECT_FALSE(FileUnlock(b, 7, 1));
  EXPECT_TRUE(FileLock(b, 7, 1));
  FileClose(b);
}

TEST(FileLocks, HoldAgainstOtherProcesses) {
  TempDir dir;
  const std::string path = dir / "shared.dbf";
  Put(path, "x");
  std::string out, err;
  const FileHandle a = FileOpen(path.c_str(), true);
  ASSERT_NE(a, kNoFile);
  // The file holds one byte, so this lock lies far beyond its end.
  ASSERT_TRUE(FileLock(a, 1000000001, 1));
  EXPECT_EQ(test::RunChild("file-op", "lock " + path + " 1000000001 1", out, err), 33) << err;
  // Bytes 1000000000 to 1000000004 include the locked one; the next request starts just after it
  // and succeeds.
  EXPECT_EQ(test::RunChild("file-op", "lock " + path + " 1000000000 5", out, err), 33) << err;
  EXPECT_EQ(test::RunChild("file-op", "lock " + path + " 1000000002 1", out, err), 0) << err;
  ASSERT_TRUE(FileUnlock(a, 1000000001, 1));
  EXPECT_EQ(test::RunChild("file-op", "lock " + path + " 1000000001 1", out, err), 0) << err;
  FileClose(a);
}

// A file held with a denial keeps its name; one held without, or no longer
// held, may be renamed and deleted.
TEST(FileShare, DenialKeepsTheNameAgainstOtherProcesses) {
  TempDir dir;
  const std::string path = dir / "held.dbf", moved = dir / "moved.dbf";
  Put(path, "x");
  std::string out, err;
  // Any of the three denials protects the name, even though the owner opened the file just for
  // reading.
  for (const ShareMode mode : {ShareMode::DenyWrite, ShareMode::DenyRead, ShareMode::Exclusive}) {
    const FileHandle owner = FileOpen(path.c_str(), false, mode);
    ASSERT_NE(owner, kNoFile);
    EXPECT_EQ(test::RunChild("file-op", "delete " + path, out, err), 32) << err;
    EXPECT_EQ(test::RunChild("file-op", "rename " + path + " " + moved, out, err), 32) << err;
    SetLastErrorCode(0);
    EXPECT_FALSE(FileDelete(path.c_str()));  // another handle of this process counts too
    EXPECT_EQ(LastErrorCode(), 32u);
    FileClose(owner);
    // The refused delete and rename left the file in place, which the next round needs.
    EXPECT_EQ(Contents(path), "x");
  }
  const FileHandle sharer = FileOpen(path.c_str(), true);
  ASSERT_NE(sharer, kNoFile);
  // The sharer denies nothing, so the rename goes through while the file is open. The delete then
  // uses the new name.
  EXPECT_EQ(test::RunChild("file-op", "rename " + path + " " + moved, out, err), 0) << err;
  FileClose(sharer);
  EXPECT_EQ(test::RunChild("file-op", "delete " + moved, out, err), 0) << err;
  EXPECT_FALSE(std::filesystem::exists(moved));
}

TEST(FilePaths, Wildcards) {
  TempDir dir;
  Put(dir / "CUST.DBF", "");
  Put(dir / "readme", "");
  // Case is ignored and the pattern must match the whole name, so "read" does not find "readme".
  // "*.*" and "readme.*" also match a name without an extension. A "?" stands for one character:
  // "c?t.dbf" is too short for CUST.DBF and "cust.dbf?" asks for one more.
  const struct {
    const char* pattern;
    bool exists;
  } cases[] = {
      {"cust.dbf", true}, {"CUST.*", true},  {"*.dbf", true},     {"c?st.DBF", true}, {"*", true},
      {"*.*", true},      {"readme.*", true}, {"*.ntx", false},   {"read", false},    {"c?t.dbf", false},
      {"*st*", true},     {"nodir/*", false}, {"cust.dbf?", false}, {"x*", false},
  };
  // Compared with the earlier value rather than 0, because both found and missing names must leave
  // the code untouched.
  const uint32_t before = LastErrorCode();
  for (const auto& c : cases) EXPECT_EQ(FileExists((dir / c.pattern).c_str()), c.exists) << c.pattern;
  EXPECT_EQ(LastErrorCode(), before);  // a "no" is not a failure
}

TEST(FilePaths, RenameDeleteAndFolders) {
  TempDir dir;
  Put(dir / "a.txt", "a");
  Put(dir / "B.txt", "b");
  SetLastErrorCode(0);
  // b.TXT is the existing B.txt in another case. The rename must refuse with 80 and not replace
  // it.
  EXPECT_FALSE(FileRename((dir / "a.txt").c_str(), (dir / "b.TXT").c_str()));
  EXPECT_EQ(LastErrorCode(), 80u);
  EXPECT_TRUE(FileRename((dir / "A.TXT").c_str(), (dir / "c.txt").c_str()));
  EXPECT_EQ(Contents(dir / "c.txt"), "a");
  EXPECT_TRUE(FileDelete((dir / "C.TXT").c_str()));
  EXPECT_FALSE(FileDelete((dir / "c.txt").c_str()));
  EXPECT_EQ(LastErrorCode(), 2u);

  ASSERT_TRUE(MakeDir((dir / "Sub").c_str()));
  // A case-sensitive file system would allow "sub" beside "Sub", so the refusal has to come from
  // the lookup that ignores case.
  EXPECT_FALSE(MakeDir((dir / "sub").c_str()));
  EXPECT_EQ(LastErrorCode(), 80u);
  // One file inside is enough for RemoveDir to refuse with 145.
  Put(dir / "Sub/f", "");
  EXPECT_FALSE(RemoveDir((dir / "SUB").c_str()));
  EXPECT_EQ(LastErrorCode(), 145u);

  // The current folder belongs to the whole process, so it is saved here and restored before Sub
  // is removed.
  const std::string before = CurrentDir();
  ASSERT_TRUE(ChangeDir((dir / "SUB").c_str()));
  // The folder was entered as SUB but is reported under its real name. canonical resolves any
  // links in the temporary path.
  EXPECT_EQ(std::filesystem::path(CurrentDir()), std::filesystem::canonical(dir / "Sub"));
  EXPECT_TRUE(FileExists("F"));
  ASSERT_TRUE(ChangeDir(before.c_str()));
  EXPECT_TRUE(FileDelete((dir / "sub/F").c_str()));
  EXPECT_TRUE(RemoveDir((dir / "sub").c_str()));
  EXPECT_GT(DiskFree(dir.path().c_str()), 0);
  // A missing folder gives -1, which cannot be confused with a full disk.
  EXPECT_EQ(DiskFree((dir / "gone").c_str()), -1);
}

TEST(FilePaths, ExecutableAndFolder) {
  const std::string exe = ExecutablePath();
  EXPECT_EQ(exe.front(), '/');
  // The name of the test program itself, so renaming its build target breaks this check.
  EXPECT_EQ(std::filesystem::path(exe).filename(), "platform_file_test");
  // The result keeps its last separator, so a file name can be appended directly: "/a/b/c.exe"
  // gives "/a/b/". Either separator counts, and a path without one gives "./".
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"/a/b/c.exe", "/a/b/"}, {"c.exe", "./"}, {"/c", "/"}, {"a\\b.exe", "a\\"}, {"", "./"}, {"d/", "d/"},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
}

}  // namespace
}  // namespace xrt::platform
