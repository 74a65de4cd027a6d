/*
 * Runs the file layer on real temporary folders and checks its results, the error state it leaves
 * and the bytes on disk. The wrappers report through the global fileErrors, so a check of
 * FileErrorCode has to follow the call it judges before another wrapper runs. Searches and the
 * FILE function need a started machine, which their fixtures provide, and the tests that change
 * the process-wide current folder restore it afterwards. Sharing between processes is tested
 * through RunChild, which names a role from the roles table and hands back that function's answer.
 */
#include "rtl/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/helpers.h"
#include "error/error.h"
#include "machine.h"
#include "platform/process.h"
#include "rtl/settings.h"
#include "core/stack.h"

namespace xrt {
namespace {

using platform::test::TempDir;

// Reads past the layer under test, so a fault there cannot hide itself. A missing file gives ""
// just like an empty one.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary that closes at the end of the statement, so the bytes are written
// before the next call. Earlier contents are replaced.
void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Opens a file with FileOpen and reads it whole; "" when it does not open.
std::string ReadThrough(FileHandle f) {
  // Takes over an open handle and closes it, so an open call can be passed straight in. A failed
  // open, a failed read and an empty file all give "", and no more than 256 bytes are read.
  if (f == kNoFile) return "";
  char buffer[256];
  const uint16_t n = FileRead(f, buffer, sizeof buffer);
  FileClose(f);
  return n == kFileFailed ? "" : std::string(buffer, n);
}

// The two table modes differ in the sharing bit alone, so a test that pairs them tests nothing but
// sharing.
constexpr uint16_t kTableShared = 0x1080 | kOpenShared | kOpenReadWrite;
constexpr uint16_t kTableExclusive = 0x1080 | kOpenDenyRead | kOpenReadWrite;

// Child role: opens the table named by arg as the drivers open an exclusive
// table; answers the osCode of the failure (0 when it opened).
int OpenExclusiveChild(const char* path) {
  ErrorInfo info;
  const FileHandle f = OpenWithSearch(path, ".dbf", kTableExclusive, nullptr, &info);
  if (f == kNoFile) return info.osCode;
  FileClose(f);
  return 0;
}

// Child role: tries the record lock of record 1 of the file named by arg;
// answers 0 when it was granted, 1 when not.
int LockRecordChild(const char* path) {
  // Record locks lie far behind the data, at 1000000000 plus the record number, so record 1 is the
  // byte at 1000000001.
  const FileHandle f = FileOpen(path, kOpenShared | kOpenReadWrite);
  // A separate answer, so that a file that cannot be opened is not taken for a refused lock.
  if (f == kNoFile) return 2;
  const bool locked = FileLock(f, 1000000001, 1, false);
  // Closing also gives the lock back, so the parent can take the same record once the child has
  // answered.
  FileClose(f);
  return locked ? 0 : 1;
}

// Built during static initialization, before a test runs. The names must match those passed to
// RunChild.
const platform::test::ChildRoles roles({{"open-exclusive", OpenExclusiveChild},
                                        {"lock-record", LockRecordChild}});

// Every wrapper starts from a cleared error state and records its failure.
TEST(FileErrors, EachWrapperClearsAndRecords) {
  TempDir dir;
  Put(dir / "data.txt", "0123456789");
  Put(dir / "other.txt", "x");
  // Gives the rmdir row a folder that is not empty, and the open-folder row something that exists
  // but is no file.
  ASSERT_TRUE(MakeDir((dir / "full").c_str()));
  Put(dir / "full/inside", "x");
  const FileHandle reader = FileOpen((dir / "data.txt").c_str(), 0);
  const FileHandle writer = FileOpen((dir / "data.txt").c_str(), kOpenReadWrite);
  ASSERT_NE(reader, kNoFile);
  ASSERT_NE(writer, kNoFile);
  // Covers bytes 100 to 109, past the end of the 10-byte file. The lock-conflict row tries byte
  // 105 through the other handle.
  ASSERT_TRUE(FileLock(writer, 100, 10, false));
  char buffer[16];

  struct Case {
    const char* id;
    // Held as a function so that the call runs in the loop, after the error state has been set,
    // and not while the table is built.
    std::function<int64_t()> run;
    int64_t expected;
    // The numbers are Windows error codes: 2 file not found, 3 path not found, 5 access denied, 6
    // invalid handle, 80 file exists, 87 invalid parameter.
    uint16_t code;  // FileErrorCode afterwards
  };
  // Turns a handle into 1 or 0 and closes it. A failed open is not closed, because closing kNoFile
  // would replace the error code that the row is about to check.
  const auto handle = [](FileHandle f) -> int64_t {
    const bool ok = f != kNoFile;
    if (ok) FileClose(f);
    return ok;
  };
  // The order of the rows matters: create makes the new.txt that delete removes, and unlock frees
  // what lock took. A refused lock answers 0 with error code 0, since a conflict is a normal
  // result. An empty write ends the file at the position, so it needs write access like other
  // writes and gives 5 on the reading handle.
  const Case cases[] = {
      {"create", [&] { return handle(FileCreate((dir / "new.txt").c_str(), 0)); }, 1, 0},
      {"create-no-folder", [&] { return handle(FileCreate((dir / "none/x.txt").c_str(), 0)); }, 0, 3},
      {"open", [&] { return handle(FileOpen((dir / "data.txt").c_str(), 0)); }, 1, 0},
      {"open-missing", [&] { return handle(FileOpen((dir / "none.txt").c_str(), 0)); }, 0, 2},
      {"open-no-folder", [&] { return handle(FileOpen((dir / "none/x.txt").c_str(), 0)); }, 0, 3},
      {"open-folder", [&] { return handle(FileOpen((dir / "full").c_str(), 0)); }, 0, 5},
      {"close-bad-handle", [] { return int64_t{FileClose(kNoFile)}; }, 0, kFileErrorOther},
      {"read", [&] { return int64_t{FileRead(reader, buffer, 4)}; }, 4, 0},
      {"read-bad-handle", [&] { return int64_t{FileRead(kNoFile, buffer, 4)}; }, kFileFailed, 6},
      {"read32-bad-handle", [&] { return int64_t{FileRead32(kNoFile, buffer, 4)}; }, kFileFailed32, 6},
      {"write-read-handle", [&] { return int64_t{FileWrite(reader, "x", 1)}; }, kFileFailed, 5},
      {"write32-read-handle", [&] { return int64_t{FileWrite32(reader, "x", 1)}; }, kFileFailed32, 5},
      {"end-read-handle", [&] { return int64_t{FileWrite(reader, "", 0)}; }, kFileFailed, 5},
      {"write-bad-handle", [&] { return int64_t{FileWrite(kNoFile, "x", 1)}; }, kFileFailed, 6},
      {"seek", [&] { return int64_t{FileSeek(reader, 2, 0)}; }, 2, 0},
      {"seek-bad-handle", [&] { return int64_t{FileSeek(kNoFile, 0, 0)}; }, kFileFailed32, 6},
      {"seek-before-start", [&] { return int64_t{FileSeek(reader, -5, 0)}; }, kFileFailed32, 87},
      {"seek-bad-origin", [&] { return int64_t{FileSeek(reader, 0, 3)}; }, kFileFailed32, 87},
      {"seek-beyond-32-bits", [&] { return int64_t{FileSeek(reader, 0xFFFFFFFF, 0)}; }, kFileFailed32, 87},
      {"delete-missing", [&] { return int64_t{FileDelete((dir / "none.txt").c_str())}; }, 0, kFileErrorOther},
      {"delete", [&] { return int64_t{FileDelete((dir / "new.txt").c_str())}; }, 1, 0},
      {"rename-missing", [&] { return int64_t{FileRename((dir / "none").c_str(), (dir / "n2").c_str())}; }, 0, 2},
      {"rename-onto-existing",
       [&] { return int64_t{FileRename((dir / "other.txt").c_str(), (dir / "data.txt").c_str())}; }, 0, 80},
      {"lock-conflict", [&] { return int64_t{FileLock(reader, 105, 1, false)}; }, 0, 0},
      {"lock", [&] { return int64_t{FileLock(reader, 200, 1, false)}; }, 1, 0},
      {"unlock", [&] { return int64_t{FileLock(reader, 200, 1, true)}; }, 1, 0},
      {"flush", [&] { return int64_t{FileFlush(writer)}; }, 1, 0},
      {"flush-bad-handle", [] { return int64_t{FileFlush(kNoFile)}; }, 0, 6},
      {"mkdir-existing", [&] { return int64_t{MakeDir((dir / "full").c_str())}; }, 0, kFileErrorOther},
      {"chdir-missing", [&] { return int64_t{ChangeDir((dir / "none").c_str())}; }, 0, kFileErrorOther},
      {"rmdir-not-empty", [&] { return int64_t{RemoveDir((dir / "full").c_str())}; }, 0, kFileErrorOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // A wrapper that does not clear the state would let the 7 or 9 through in rows that expect 0.
    fileErrors = FileErrorState{7, 9, 0};  // left over from an earlier failure
    EXPECT_EQ(c.run(), c.expected);
    EXPECT_EQ(FileErrorCode(), c.code);
  }
  // A failed close keeps the platform code beside the close error.
  EXPECT_FALSE(FileClose(kNoFile));
  // FileErrorCode answers the close error in this state, as the close-bad-handle row shows, so the
  // platform code has to be read from the field itself.
  EXPECT_EQ(fileErrors.lastError, 6);
  EXPECT_EQ(fileErrors.closeError, kFileErrorOther);
  EXPECT_EQ(fileErrors.spare, 0);
  FileClose(reader);
  FileClose(writer);
}

TEST(FileIo, WritesSeeksAndEndsFiles) {
  TempDir dir;
  const std::string path = dir / "t.bin";
  FileHandle f = FileCreate(path.c_str(), 0);
  ASSERT_NE(f, kNoFile);
  EXPECT_EQ(FileWrite(f, "0123456789", 10), 10);
  EXPECT_EQ(FileWrite32(f, "abc", 3), 3u);
  // 13 bytes are written so far, so 6 back from there is position 7.
  EXPECT_EQ(FileSeek(f, -6, 1), 7u);
  EXPECT_EQ(FileWrite(f, "", 0), 0);  // ends the file at position 7
  EXPECT_EQ(FileErrorCode(), 0);
  EXPECT_EQ(FileSeek(f, 0, 2), 7u);
  EXPECT_EQ(FileSeek(f, 2, 0), 2u);
  // Ends the file a second time, now at position 2, so the read below finds 2 bytes although 16
  // are asked for.
  EXPECT_EQ(FileWrite32(f, "", 0), 0u);
  char buffer[16] = {};
  EXPECT_EQ(FileSeek(f, 0, 0), 0u);
  EXPECT_EQ(FileRead32(f, buffer, sizeof buffer), 2u);  // short at end of file
  // At the end of the file a read answers 0, which is not a failure and sets no error code.
  EXPECT_EQ(FileRead(f, buffer, sizeof buffer), 0);
  EXPECT_EQ(FileErrorCode(), 0);
  EXPECT_TRUE(FileClose(f));
  EXPECT_EQ(Contents(path), "01");
}

TEST(FileIo, PositionsBeyond32BitsAreRefusedInPlace) {
  TempDir dir;
  FileHandle f = FileCreate((dir / "sparse.bin").c_str(), 0);
  ASSERT_NE(f, kNoFile);
  // Moving past the end is allowed. The 16 bytes written next end at 0xFFFFFFF0 + 0x10 =
  // 0x100000000, one more than 32 bits can hold.
  ASSERT_EQ(FileSeek(f, 0xFFFFFFF0, 0), 0xFFFFFFF0u);
  ASSERT_EQ(FileWrite(f, "0123456789abcdef", 16), 16);  // the file is 2^32 bytes long
  // The position behind the write does not fit 32 bits, yet a relative move from it works because
  // the target does.
  EXPECT_EQ(FileSeek(f, -0x10, 1), 0xFFFFFFF0u);
  // 0xFFFFFFF0 + 0x20 passes 32 bits, so the move is refused. The next seek by 0 shows that the
  // position has not changed.
  EXPECT_EQ(FileSeek(f, 0x20, 1), kFileFailed32);
  EXPECT_EQ(FileErrorCode(), 87);
  EXPECT_EQ(FileSeek(f, 0, 1), 0xFFFFFFF0u);
  // The end itself lies at 2^32 and cannot be answered, so this move must also leave the position
  // alone.
  EXPECT_EQ(FileSeek(f, 0, 2), kFileFailed32);
  EXPECT_EQ(FileSeek(f, 0, 1), 0xFFFFFFF0u);
  FileClose(f);
}

// A full disk answers the shorter count and records no error.
TEST(FileIo, FullDiskIsAShortCount) {
  // On Linux this device refuses writes as a full disk does. Systems without it skip the test.
  const FileHandle f = FileOpen("/dev/full", kOpenReadWrite);
  if (f == kNoFile) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(FileWrite(f, "abc", 3), 0);
  EXPECT_EQ(FileErrorCode(), 0);
  EXPECT_EQ(FileWrite32(f, "abc", 3), 0u);
  EXPECT_EQ(FileErrorCode(), 0);
  FileClose(f);
}

TEST(FileNames, DosSpellingsReachTheFile) {
  TempDir dir;
  Put(dir / "CUST.DBF", "cust");
  Put(dir / "NOEXT", "noext");
  struct Case {
    const char* id;
    std::string name;
    const char* contents;
  };
  // A drive letter is dropped, since there is one file system, and backslashes count as folder
  // separators. Case, trailing blanks and a trailing dot make no difference when an existing file
  // is looked up.
  const Case cases[] = {
      {"exact", dir / "CUST.DBF", "cust"},
      {"other-case-backslash", dir / "cust.dbf", "cust"},
      {"trailing-blanks", dir / "CUST.DBF   ", "cust"},
      {"trailing-dot", dir / "NOEXT.", "noext"},
      {"trailing-dot-and-blank", dir / "NOEXT. ", "noext"},
      {"drive", "C:" + (dir / "CUST.DBF"), "cust"},
      {"backslashes", "D:" + dir.path() + "\\CUST.DBF", "cust"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(ReadThrough(FileOpen(c.name.c_str(), 0)), c.contents);
    EXPECT_TRUE(FileExists(c.name));
  }
  // Names to create keep their spelling, without the trailing blanks.
  FileHandle f = FileCreate((dir / "New.Txt  ").c_str(), 0);
  ASSERT_NE(f, kNoFile);
  FileClose(f);
  // std::filesystem does none of this name mapping, so it shows the spelling that really reached
  // the disk.
  EXPECT_TRUE(std::filesystem::exists(dir / "New.Txt"));
  // The new name loses its trailing blank and its dot, which makes it "Moved". The delete that
  // follows finds it under another case.
  EXPECT_TRUE(FileRename((dir / "New.Txt").c_str(), (dir / "Moved. ").c_str()));
  EXPECT_TRUE(std::filesystem::exists(dir / "Moved"));
  EXPECT_TRUE(FileDelete((dir / "moved").c_str()));
  EXPECT_FALSE(std::filesystem::exists(dir / "Moved"));
}

TEST(FileNames, Split) {
  struct Case {
    const char* id;
    std::string text;
    std::string drive, directory, name, extension;
  };
  const std::string longName(300, 'n');
  const std::string longFolder(258, 'd');
  // The text is first cut to 260 characters and a part then to 255. In the long-folder row 258
  // letters, the backslash and one more letter make 260, so the name is "N", and the folder is cut
  // again to 255. The names "." and ".." count as folders, while ".hidden" is an extension without
  // a name.
  const Case cases[] = {
      {"full", "C:\\DATA\\CUST.DBF", "C:", "\\DATA\\", "CUST", ".DBF"},
      {"parent", "..", "", "..", "", ""},
      {"self", ".", "", ".", "", ""},
      {"parent-after-folder", "C:\\DATA\\..", "C:", "\\DATA\\..", "", ""},
      {"blanks", "   CUST.DBF  ", "", "", "CUST", ".DBF"},
      {"slash", "data/sub/cust.ntx", "", "data/sub/", "cust", ".ntx"},
      {"last-dot", "arch.tar.gz", "", "", "arch.tar", ".gz"},
      {"dot-in-folder", "a.b\\name", "", "a.b\\", "name", ""},
      {"drive-relative", "C:NAME", "C:", "", "NAME", ""},
      {"drive-only", "D:", "D:", "", "", ""},
      {"no-drive-digit", "1:X", "", "", "1:X", ""},
      {"dot-file", ".hidden", "", "", "", ".hidden"},
      {"wildcards", "C:\\T\\*.D?F", "C:", "\\T\\", "*", ".D?F"},
      {"empty", "", "", "", "", ""},
      {"long-name", longName, "", "", std::string(255, 'n'), ""},
      {"long-folder", longFolder + "\\NAME", "", std::string(255, 'd'), "N", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    char drive[kDriveSize], directory[kFilePartSize], name[kFilePartSize], extension[kFilePartSize];
    SplitFileName(c.text, drive, directory, name, extension);
    // The expected side is a std::string, so the characters are compared and not the array's
    // address.
    EXPECT_EQ(drive, c.drive);
    EXPECT_EQ(directory, c.directory);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(extension, c.extension);
    char only[kFilePartSize];
    SplitFileName(c.text, nullptr, nullptr, nullptr, only);  // outputs may be left out
    EXPECT_EQ(only, c.extension);
  }
}

// The machine holds the settings' texts.
class FileSearch : public test::MachineTest {
 protected:
  // An empty MAIN is enough: the tests need the started machine, not a running program.
  void SetUp() override { Start({"proc MAIN\n endproc\nend\n"}); }
  static void Settings(const std::string& folder, const std::string& path) {
    SetText(SET_DEFAULT, folder.data(), static_cast<uint32_t>(folder.size()));
    SetText(SET_PATH, path.data(), static_cast<uint32_t>(path.size()));
  }
};

TEST_F(FileSearch, Names) {
  struct Case {
    const char* id;
    const char *folder, *path;  // settings 7 and 6
    const char *name, *defaultExt;
    uint16_t mode;
    const char* pathList;
    std::vector<std::string> names;
  };
  // With settings in use, the default folder is tried first, then the path entries in order; an
  // empty default folder gives the bare name. Mode 0x82 uses the passed list instead, split at
  // commas and semicolons, with blanks trimmed and empty entries skipped. A backslash is added
  // unless the entry ends in a separator. A name that has its own folder or drive is tried once,
  // as it stands.
  const Case cases[] = {
      {"settings", "D:\\W", "E:\\A;F:\\B", "CUST", ".dbf", 0x1082, nullptr,
       {"D:\\W\\CUST.dbf", "E:\\A\\CUST.dbf", "F:\\B\\CUST.dbf"}},
      {"folder-ends-in-backslash", "D:\\W\\", "", "CUST", ".dbf", 0x1082, nullptr, {"D:\\W\\CUST.dbf"}},
      {"folder-ends-in-slash", "/w/", "a/", "CUST", ".dbf", 0x1082, nullptr, {"/w/CUST.dbf", "a/CUST.dbf"}},
      {"settings-replace-list", "", "E:\\A", "CUST", ".dbf", 0x1082, "X:\\", {"CUST.dbf", "E:\\A\\CUST.dbf"}},
      {"list-without-settings", "D:\\W", "E:\\A", "CUST", ".dbf", 0x82, "X:\\, Y ;;Z",
       {"CUST.dbf", "X:\\CUST.dbf", "Y\\CUST.dbf", "Z\\CUST.dbf"}},
      {"folder-tried-once", "D:\\W", "E:\\A", "SUB\\CUST", ".dbf", 0x1082, nullptr, {"SUB\\CUST.dbf"}},
      {"drive-tried-once", "D:\\W", "E:\\A", "C:CUST", ".dbf", 0x1082, nullptr, {"C:CUST.dbf"}},
      {"own-extension", "", "", "CUST.TXT", ".dbf", 0x80, nullptr, {"CUST.TXT"}},
      {"forced-extension", "", "", "CUST.TXT", ".ntx", 0x880, nullptr, {"CUST.ntx"}},
      {"no-default-extension", "", "", "CUST", nullptr, 0, nullptr, {"CUST."}},
      {"empty-default-extension", "", "", "C:\\CUST", "", 0, nullptr, {"C:\\CUST."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Settings(c.folder, c.path);
    // Comparing the whole vector checks the order and the number of names. No file needs to exist,
    // as the names are only built here.
    EXPECT_EQ(SearchNames(c.name, c.defaultExt, c.mode, c.pathList), c.names);
  }
}

TEST_F(FileSearch, OpensTheFirstFound) {
  TempDir dir;
  for (const char* folder : {"W", "A", "B"}) ASSERT_TRUE(MakeDir((dir / folder).c_str()));
  // The slash binds tighter than the plus, so this joins two full folder names with a semicolon.
  Settings(dir / "W", dir / "A" + ";" + dir / "B");
  struct Case {
    const char* id;
    std::vector<const char*> present;  // folders holding CUST.dbf (its contents: the folder)
    const char* opened;                // "" when the search fails
  };
  const Case cases[] = {
      {"default-folder-first", {"W", "A", "B"}, "W"},
      {"path-in-order", {"A", "B"}, "A"},
      {"last-entry", {"B"}, "B"},
      {"nowhere", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Clears what the row before left behind. Removing a file that is not there is no error for
    // std::filesystem.
    for (const char* folder : {"W", "A", "B"}) std::filesystem::remove(dir / folder + "/CUST.dbf");
    // The file holds the name of its folder, so the text read back tells which copy was opened.
    for (const char* folder : c.present) Put(dir / folder + "/CUST.dbf", folder);
    ErrorInfo info;
    // With this flag a failure raises the count of tries from 0 to 1; the rows of the next test
    // without it leave it at 0.
    info.flags = EF_RETRY;
    EXPECT_EQ(ReadThrough(OpenWithSearch("cust", ".dbf", kTableShared, nullptr, &info)), c.opened);
    if (*c.opened != '\0') continue;
    // After a search without success the first name tried is reported, not the last, and in the
    // caller's spelling.
    EXPECT_EQ(std::string(info.filename), dir / "W" + "\\cust.dbf");
    EXPECT_EQ(info.osCode, 2);
    EXPECT_EQ(info.genCode, 21);
    EXPECT_EQ(info.tries, 1);
  }
}

TEST_F(FileSearch, Failures) {
  TempDir dir;
  ASSERT_TRUE(MakeDir((dir / "W").c_str()));
  ASSERT_TRUE(MakeDir((dir / "A").c_str()));
  // Lies on the search path to show that the name "SUB\\CUST", which has a folder of its own, does
  // not fall back to it.
  Put(dir / "A/CUST.dbf", "A");
  Put(dir / "A/LOG.txt", "log");
  Settings(dir / "W", dir / "A");
  struct Case {
    const char* id;
    std::string name;
    uint16_t mode;
    uint16_t flags;
    std::string filename;
    uint16_t osCode, genCode, tries;
  };
  // The general code tells the kind of attempt: 21 for opening, 20 for creating and for
  // open-or-create. A missing folder gives system code 3.
  const Case cases[] = {
      {"folder-not-searched", "SUB\\CUST", kTableShared, 0, "SUB\\CUST.dbf", 3, 21, 0},
      {"create-no-folder", dir / "none/NEW", kOpenCreate, EF_RETRY, dir / "none/NEW.dbf", 3, 20, 1},
      {"append-no-folder", dir / "none/NEW", kOpenAppend, 0, dir / "none/NEW.dbf", 3, 20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ErrorInfo info;
    info.flags = c.flags;
    EXPECT_EQ(OpenWithSearch(c.name.c_str(), ".dbf", c.mode, nullptr, &info), kNoFile);
    EXPECT_EQ(std::string(info.filename), c.filename);
    EXPECT_EQ(info.osCode, c.osCode);
    EXPECT_EQ(info.genCode, c.genCode);
    EXPECT_EQ(info.tries, c.tries);
  }
  // A file found but held exclusively ends the search with the sharing
  // violation, although the path holds another copy.
  Put(dir / "W/CUST.dbf", "W");
  // The default folder's copy is held while the path's copy stays free, so a search that went on
  // after the refusal would succeed and fail the test.
  const FileHandle held = FileOpen((dir / "W/CUST.dbf").c_str(), kTableExclusive);
  ASSERT_NE(held, kNoFile);
  ErrorInfo info;
  EXPECT_EQ(OpenWithSearch("CUST", ".dbf", kTableShared, nullptr, &info), kNoFile);
  EXPECT_EQ(info.osCode, 32);
  // Nor does open-or-create empty it.
  EXPECT_EQ(OpenWithSearch("CUST", ".dbf", kTableShared | kOpenAppend, nullptr, &info), kNoFile);
  EXPECT_EQ(info.osCode, 32);
  EXPECT_EQ(info.genCode, 20);
  FileClose(held);
  // Read once the holder has closed, to show that the refused open-or-create did not empty the
  // file.
  EXPECT_EQ(Contents(dir / "W/CUST.dbf"), "W");
  EXPECT_EQ(ReadThrough(OpenWithSearch("CUST", ".dbf", kTableShared, nullptr, nullptr)), "W");
}

TEST_F(FileSearch, CreateAndAppend) {
  TempDir dir;
  ASSERT_TRUE(MakeDir((dir / "W").c_str()));
  Settings(dir / "W", "");
  Put(dir / "W/LOG.txt", "one ");
  // Open-or-create keeps what is there and writes at its end.
  FileHandle f = OpenWithSearch("LOG.txt", nullptr, kOpenUseSettings | kOpenAppend | kOpenReadWrite, nullptr, nullptr);
  ASSERT_NE(f, kNoFile);
  // No seek is made before the write: the handle already stands at the end of the old text.
  EXPECT_EQ(FileWrite(f, "two", 3), 3);
  FileClose(f);
  EXPECT_EQ(Contents(dir / "W/LOG.txt"), "one two");
  // ... and creates a missing file.
  f = OpenWithSearch("NEW.txt", nullptr, kOpenUseSettings | kOpenAppend | kOpenReadWrite, nullptr, nullptr);
  ASSERT_NE(f, kNoFile);
  EXPECT_EQ(FileWrite(f, "new", 3), 3);
  FileClose(f);
  EXPECT_EQ(Contents(dir / "W/NEW.txt"), "new");
  // Create empties.
  f = OpenWithSearch("LOG", ".txt", kOpenUseSettings | kOpenCreate, nullptr, nullptr);
  ASSERT_NE(f, kNoFile);
  FileClose(f);
  // A missing file would also read as "", but the handle obtained above shows that the file was
  // there.
  EXPECT_EQ(Contents(dir / "W/LOG.txt"), "");
}

TEST(FileShare, SecondOpener) {
  struct Case {
    const char* id;
    uint16_t first, second;
    bool opens;
    bool createOver;  // FileCreate succeeds while the first is open
  };
  // Sharing is checked both ways: the second open fails when the first denies it, and also when
  // the second denies what the first already has. Creating depends on the first alone, so after a
  // refused exclusive open over a shared file it still succeeds.
  const Case cases[] = {
      {"shared-shared", kTableShared, kTableShared, true, true},
      {"shared-readers", 0, 0, true, true},
      {"exclusive-shared", kTableExclusive, kTableShared, false, false},
      {"shared-exclusive", kTableShared, kTableExclusive, false, true},
      {"exclusive-exclusive", kTableExclusive, kTableExclusive, false, false},
      {"exclusive-reader", kTableExclusive, 0, false, false},
      {"deny-all-reader", kOpenDenyReadWrite, 0, false, false},
      {"reader-deny-all", 0, kOpenDenyReadWrite | kOpenReadWrite, false, true},
      {"deny-both-bits", kOpenDenyRead | kOpenDenyReadWrite, kOpenWrite, false, false},
  };
  TempDir dir;
  const std::string path = dir / "T.DBF";
  Put(path, "table");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const FileHandle first = FileOpen(path.c_str(), c.first);
    ASSERT_NE(first, kNoFile);
    const FileHandle second = FileOpen(path.c_str(), c.second);
    EXPECT_EQ(second != kNoFile, c.opens);
    EXPECT_EQ(FileErrorCode(), c.opens ? 0 : 32);
    // Closed before the create below, which must meet no holder but the first.
    if (second != kNoFile) FileClose(second);
    // Creating over a file others hold is refused the same way, and empties nothing.
    const FileHandle created = FileCreate(path.c_str(), 0);
    EXPECT_EQ(created != kNoFile, c.createOver);
    if (created != kNoFile) {
      // A create that succeeds has emptied the file, so the text is written again. The check of
      // the contents then holds for both outcomes, and the next row finds its file intact.
      EXPECT_EQ(FileWrite(created, "table", 5), 5);
      FileClose(created);
    }
    FileClose(first);
    EXPECT_EQ(Contents(path), "table");
    EXPECT_EQ(ReadThrough(FileOpen(path.c_str(), c.second)), "table");  // free again
  }
}

TEST(FileShare, RecordLocks) {
  TempDir dir;
  const std::string path = dir / "T.DBF";
  Put(path, "table");
  const FileHandle a = FileOpen(path.c_str(), kTableShared);
  const FileHandle b = FileOpen(path.c_str(), kTableShared);
  ASSERT_NE(a, kNoFile);
  ASSERT_NE(b, kNoFile);
  struct Step {
    const char* id;
    FileHandle f;
    uint32_t offset, length;
    bool unlock, granted;
  };
  // The steps share their locks and must run in this order. The file lock covers 1000000001 to
  // 2000000000 and fails because the other handle holds 1000000002. Locks may lie beyond the end
  // of the 5-byte file. The last step ends exactly at 2^32, where a 32-bit sum would wrap to 0.
  const Step steps[] = {
      {"record-beyond-end", a, 1000000001, 1, false, true},
      {"same-record-other-handle", b, 1000000001, 1, false, false},
      {"next-record", b, 1000000002, 1, false, true},
      {"file-lock-over-records", a, 1000000001, 1000000000, false, false},
      {"append-lock", a, 1000000000, 1, false, true},
      {"append-lock-taken", b, 1000000000, 1, false, false},
      {"unlock-record", a, 1000000001, 1, true, true},
      {"record-now-free", b, 1000000001, 1, false, true},
      {"near-4GiB", a, 0xFFFFFFF0, 0x10, false, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.id);
    // An old code that the call must clear: granted or refused, a lock leaves 0.
    fileErrors.lastError = 7;
    EXPECT_EQ(FileLock(s.f, s.offset, s.length, s.unlock), s.granted);
    EXPECT_EQ(FileErrorCode(), 0);
  }
  FileClose(a);
  // Closing a handle drops its locks.
  const FileHandle c = FileOpen(path.c_str(), kTableShared);
  // Byte 1000000000 was locked through the first handle, so this is granted only because that
  // handle has been closed.
  EXPECT_TRUE(FileLock(c, 1000000000, 1, false));
  FileClose(b);
  FileClose(c);
}

TEST(FileShare, AcrossProcesses) {
  TempDir dir;
  const std::string path = dir / "CUST.DBF";
  Put(path, "table");
  std::string out, err;
  // Run first with nobody holding the file, so that the 32 further down can be put down to the
  // parent's handle.
  EXPECT_EQ(platform::test::RunChild("open-exclusive", path, out, err), 0) << err;
  const FileHandle held = OpenWithSearch(path.c_str(), ".dbf", kTableExclusive, nullptr, nullptr);
  ASSERT_NE(held, kNoFile);
  // 32 is the Windows code for a sharing violation.
  EXPECT_EQ(platform::test::RunChild("open-exclusive", path, out, err), 32) << err;
  FileClose(held);

  const FileHandle shared = FileOpen(path.c_str(), kTableShared);
  ASSERT_NE(shared, kNoFile);
  // The child gets the record while the parent merely has the file open; once the parent locks it,
  // the same call answers 1.
  EXPECT_EQ(platform::test::RunChild("lock-record", path, out, err), 0) << err;
  ASSERT_TRUE(FileLock(shared, 1000000001, 1, false));
  EXPECT_EQ(platform::test::RunChild("lock-record", path, out, err), 1) << err;
  EXPECT_EQ(platform::test::RunChild("open-exclusive", path, out, err), 32) << err;
  FileClose(shared);
}

TEST(FileExistence, Patterns) {
  TempDir dir;
  ASSERT_TRUE(MakeDir((dir / "Data").c_str()));
  Put(dir / "Data/CUST.DBF", "");
  Put(dir / "Data/NOEXT", "");
  struct Case {
    const char* id;
    std::string text;
    bool exists;
  };
  // "NOEXT.*" matches a name without a dot, as in DOS. A folder counts as existing, and a blank or
  // empty text does not.
  const Case cases[] = {
      {"exact", dir / "Data/CUST.DBF", true},
      {"any-case", dir / "data\\cust.dbf", true},
      {"trailing-blanks", dir / "Data/CUST.DBF  ", true},
      {"star", dir / "Data/*.dbf", true},
      {"question", dir / "Data/C?ST.DBF", true},
      {"star-extension", dir / "Data/NOEXT.*", true},
      {"no-match", dir / "Data/*.ntx", false},
      {"missing", dir / "Data/ORDERS.DBF", false},
      {"folder", dir / "Data", true},
      {"missing-folder", dir / "None/*.*", false},
      {"drive", "C:" + dir / "Data/CUST.DBF", true},
      {"blank", "   ", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // A marker that FileExists must leave alone, so a program can still ask for the error of its
    // last file operation.
    fileErrors.lastError = 7;
    EXPECT_EQ(FileExists(c.text), c.exists);
    EXPECT_EQ(fileErrors.lastError, 7);  // not a wrapper: the state stays
  }
}

TEST(FileExistence, CutAt260Characters) {
  TempDir dir;
  std::string folder = dir.path();
  // The file name built below needs room within the 260 characters.
  if (folder.size() > 200) GTEST_SKIP() << "temporary folder name too long";
  // The length is made up of nested folders because common file systems limit a single name to 255
  // characters.
  while (folder.size() < 200) {
    folder += "/ffffffffffffffffffff";
    ASSERT_TRUE(MakeDir(folder.c_str()));
  }
  // The separator takes one character: a folder of 210 gets a name of 49, and 210 + 1 + 49 = 260.
  const std::string file = folder + "/" + std::string(259 - folder.size(), 'n');  // 260 characters
  Put(file, "");
  EXPECT_TRUE(FileExists(file));
  EXPECT_TRUE(FileExists(file + "xyz"));  // cut back to the file's name
  // One character less names no file, so the cut above must fall exactly at 260.
  EXPECT_FALSE(FileExists(file.substr(0, file.size() - 1)));
}

class FileFunction : public test::MachineTest {
 protected:
  void SetUp() override { Start({"proc MAIN\n endproc\nend\n"}); }
};

TEST_F(FileFunction, AnswersForStringsOnly) {
  TempDir dir;
  Put(dir / "CUST.DBF", "");
  struct Case {
    const char* id;
    std::string text;  // the argument: this string, else a number, else none
    bool number;
    bool answer;
  };
  const Case cases[] = {
      {"present", dir / "cust.*", false, true},
      {"absent", dir / "none.*", false, false},
      {"number", "", true, false},
      {"none", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<Item> args;
    // An empty text stands for no string argument, so the last row calls FILE with no arguments at
    // all.
    if (!c.text.empty()) args.push_back(test::Str(c.text.c_str()));
    if (c.number) args.push_back(test::Int(1));
    // A number or a missing argument is not an error: the call succeeds and answers a logical
    // false.
    ASSERT_EQ(Call("FILE", args), 0);
    EXPECT_EQ(ReturnSlot().type, TY_LOGICAL);
    EXPECT_EQ(ReturnSlot().v.i != 0, c.answer);
  }
}

// Restores the current folder after a test that changes it.
class FileFolders : public ::testing::Test {
 protected:
  // Runs even when an assertion has ended the test early, so later tests do not start inside a
  // removed temporary folder.
  void TearDown() override { ASSERT_TRUE(ChangeDir(start_.c_str())); }
  // Set when the fixture is built, before the test body can change the folder, and kept as a
  // string of its own.
  const std::string start_ = CurrentDir();
};

TEST_F(FileFolders, MakeChangeRemove) {
  TempDir dir;
  const std::string sub = dir / "Sub";
  EXPECT_TRUE(MakeDir(sub.c_str()));
  EXPECT_TRUE(ChangeDir((dir / "SUB").c_str()));
  // The folder was entered as "SUB", but its real spelling is reported. canonical resolves links
  // in the temporary path so that both sides agree.
  EXPECT_EQ(std::string(CurrentDir()), std::filesystem::canonical(sub).string());
  EXPECT_TRUE(MakeDir("Inner"));
  // Passes through the new folder and back, which tests the backslash and the other case in a
  // relative name and leaves Sub current.
  EXPECT_TRUE(ChangeDir("inner\\.."));
  EXPECT_TRUE(RemoveDir("inner"));
  EXPECT_FALSE(std::filesystem::exists(sub + "/Inner"));
  EXPECT_FALSE(RemoveDir("inner"));
  EXPECT_EQ(FileErrorCode(), kFileErrorOther);
  // Leaves Sub first, so that the folder to be removed is not the current one.
  EXPECT_TRUE(ChangeDir(start_.c_str()));
  EXPECT_TRUE(RemoveDir(sub.c_str()));
  EXPECT_EQ(FileErrorCode(), 0);
}

TEST_F(FileFolders, Drives) {
  EXPECT_EQ(DriveReady('Z'), 0);  // every letter names the one file system
  EXPECT_EQ(std::string(CurrentDir()), start_);
  // A character that is not a letter is refused, and the current folder stays as it was.
  EXPECT_EQ(DriveReady('1'), kFileErrorOther);
  EXPECT_EQ(ChangeDrive('1'), kFileErrorOther);
  EXPECT_EQ(std::string(CurrentDir()), start_);
  // Changing to a drive moves to the root. CurrentDrive then answers the first character of the
  // current folder, which is a slash here.
  EXPECT_EQ(ChangeDrive('c'), 0);
  EXPECT_EQ(FileErrorCode(), 0);
  EXPECT_STREQ(CurrentDir(), "/");
  EXPECT_EQ(CurrentDrive(), '/');
}

TEST_F(FileFolders, LongCurrentFolder) {
  TempDir dir;
  std::string folder = dir.path();
  // The folder is deepened in steps, each made before the next, until its name is longer than the
  // 260 characters that CurrentDir can answer.
  while (folder.size() < 300) {
    folder += "/ffffffffffffffffffffffffffffffffffffffff";
    ASSERT_TRUE(MakeDir(folder.c_str()));
  }
  ASSERT_TRUE(ChangeDir(folder.c_str()));
  EXPECT_STREQ(CurrentDir(), "");  // does not fit the 260 characters
  // With an empty current folder there is no first character, so the drive is NUL.
  EXPECT_EQ(CurrentDrive(), '\0');
  EXPECT_EQ(DriveReady('C'), 0);
  // The platform call has no such limit and shows that the change of folder did take place.
  EXPECT_EQ(platform::CurrentDir(), std::filesystem::canonical(folder).string());  // still there
}

TEST(FileSystem, ComputerNameAndDiskFree) {
  // Room for 32 characters and the NUL. Longer names are cut to 32 and shorter ones padded with
  // blanks to 15, so a name of 4 gets 11 blanks and the answered length is 15.
  char buffer[33];
  std::string expected = platform::ComputerName().substr(0, 32);
  if (expected.size() < 15) expected.resize(15, ' ');
  EXPECT_EQ(ComputerName(buffer), expected.size());
  EXPECT_EQ(std::string(buffer), expected);

  EXPECT_GT(DiskFree(0), 0);
  EXPECT_GE(DiskFree(3), 0);
  // One past the 26 drive letters. A number out of range answers -1, which cannot be mistaken for
  // a full disk's 0.
  EXPECT_EQ(DiskFree(27), -1);
  EXPECT_EQ(DiskFree(-1), -1);
}

}  // namespace
}  // namespace xrt
