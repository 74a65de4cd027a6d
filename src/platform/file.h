#pragma once
// Files through descriptors. Every failing call records a Win32-style code
// that LastErrorCode() answers (see error_code.h); success leaves it alone.
//
// Paths: "\" and "/" are both accepted and "/" is used on disk. When a path
// that must exist is not found under its exact name, each component is
// retried case-insensitively (ASCII letters) by scanning its folder; a name
// that is to be created keeps the spelling it was given.
//
// Share modes are emulated with open-file-description locks on two bytes
// beyond the 32-bit range that record locks use (file.cpp draws the scheme).
// Descriptors are close-on-exec, so child processes never inherit them or
// their locks.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/error_code.h"

namespace xrt::platform {

using FileHandle = int;
inline constexpr FileHandle kNoFile = -1;

enum class ShareMode : uint8_t { DenyNone, DenyWrite, DenyRead, Exclusive };

// FileCreate attribute bits; only read-only has a meaning on disk.
inline constexpr uint32_t kAttrReadOnly = 0x01;
inline constexpr uint32_t kAttrHidden = 0x02;
inline constexpr uint32_t kAttrSystem = 0x04;

// Opens an existing file, for reading and writing when `write`, else for
// reading. Answers kNoFile on failure: 2 not found, 3 a folder on the way is
// missing, 5 access denied (also for a folder), 32 the share mode conflicts
// with another opener.
[[nodiscard]] FileHandle FileOpen(const char* path, bool write, ShareMode share = ShareMode::DenyNone);
// Creates a file (emptying an existing one), opened for reading and writing.
// An existing file is only emptied once the share mode has been granted.
// kAttrReadOnly creates the file without write permission (the handle still
// writes).
[[nodiscard]] FileHandle FileCreate(const char* path, ShareMode share = ShareMode::DenyNone,
                                    uint32_t attributes = 0);
// Opens a report file ("Error.txt") for appending, creating it when absent
// and emptying it when `truncate`. Never follows a symbolic link and never
// touches anything that is not a regular file (a fifo, a device, a folder):
// those answer kNoFile with code 5. Opening does not wait on a fifo.
[[nodiscard]] FileHandle FileOpenReport(const char* path, bool truncate);
// Size of the open file; -1 with code 5 when it is not a regular file (a
// folder, fifo or device has no size to trust).
[[nodiscard]] int64_t FileRegularSize(FileHandle f);
// Closes the handle and with it its share and record locks; false (code
// recorded) when the handle was not open.
bool FileClose(FileHandle f);
// Answers bytes transferred, or -1 on failure. A read answers fewer bytes
// only at end of file. A write that fails after some bytes answers the bytes
// written and records the code (112 for a full disk); one that writes
// nothing answers -1.
[[nodiscard]] int64_t FileRead(FileHandle f, void* buffer, uint32_t n);
// Fault injection for tests: the n-th write (or flush) from now on fails as
// on a full disk (as an I/O error), and so does every one after it until the
// count is set again; 0 injects nothing. killWrite ends the process with
// SIGKILL at the n-th write from now, after half of its bytes reached the
// file (a torn write); a process started with XRT_TEST_KILL_AT_WRITE=n in
// its environment begins with killWrite n. `writes` counts every write
// call, so that a test can learn how many writes an operation makes.
// powerCutWrite simulates a power loss at the n-th write from now: every
// byte written since its file's last FileFlush is put back as it was (and
// files grown since are cut back), then the process ends with SIGKILL;
// XRT_TEST_POWER_CUT_AT_WRITE=n starts a process with it.
struct FileFaults {
  uint32_t failWrite = 0;
  uint32_t failFlush = 0;
  uint32_t killWrite = 0;
  uint32_t powerCutWrite = 0;
  uint64_t writes = 0;
};
inline FileFaults fileFaults;
// Watches writes for a rollback journal: while one is installed, it is told
// of every write and truncation through any handle before it happens (the
// file position and length, or the new size) and may refuse it (the call
// then fails and writes nothing). One at a time; null none.
struct WriteObserver {
  virtual bool BeforeWrite(FileHandle f, uint64_t offset, uint32_t n) = 0;
  virtual bool BeforeTruncate(FileHandle f, uint64_t size) = 0;

 protected:
  ~WriteObserver() = default;
};
void SetWriteObserver(WriteObserver* observer);
// Reads up to n bytes at offset without moving the file position; answers
// the bytes read or -1.
[[nodiscard]] int64_t FileReadAt(FileHandle f, uint64_t offset, void* buffer, uint32_t n);
// Writes n bytes at offset without moving the file position (and without
// the observer); false unless all were written.
[[nodiscard]] bool FileWriteAtDirect(FileHandle f, uint64_t offset, const void* buffer, uint32_t n);
// A number naming the file behind a handle (its device and inode), 0 when
// the handle is not open: a closed and reused handle shows another.
[[nodiscard]] uint64_t FileIdentity(FileHandle f);
// Opens a file for reading and writing, creating it empty when missing but
// never emptying an existing one; no share mode is claimed.
[[nodiscard]] FileHandle FileOpenOrCreate(const char* path);
// Renames (FileReplace) count as writes for killWrite and `writes`.
void KillPointForTests();
// Reads XRT_TEST_KILL_AT_WRITE into fileFaults (called once at start).
void LoadFileFaultsFromEnvironment();
[[nodiscard]] int64_t FileWrite(FileHandle f, const void* buffer, uint32_t n);
// Moves the file position; whence 0 start, 1 current, 2 end. Answers the new
// position or -1.
[[nodiscard]] int64_t FileSeek(FileHandle f, int64_t offset, int whence);
[[nodiscard]] bool FileTruncate(FileHandle f, uint64_t size);
[[nodiscard]] bool FileFlush(FileHandle f);
// Deleting or renaming a file that another handle holds with a denial
// (DenyWrite, DenyRead, Exclusive) fails with 32.
[[nodiscard]] bool FileDelete(const char* path);
// Renames or moves a file; fails with 80 when `to` exists.
[[nodiscard]] bool FileRename(const char* from, const char* to);
// Renames `from` over `to` in one step (an existing `to` is replaced, never
// left half written); fails with 32 while either is held with a denial.
[[nodiscard]] bool FileReplace(const char* from, const char* to);
// Gives an existing file a second name (both name the same contents).
[[nodiscard]] bool FileHardLink(const char* existing, const char* name);
// Makes a file executable by everyone who may read it (the mode bits r-x of
// each class that has r); used for the executables the compiler writes.
[[nodiscard]] bool FileMakeExecutable(const char* path);
// True when a file or folder matches. The last component may hold the
// wildcards "*" and "?" (matched without regard to ASCII case; "X.*" also
// matches "X").
[[nodiscard]] bool FileExists(const char* path);
// True when the path (a symbolic link followed) names a regular file: not a
// folder, fifo, socket or device.
[[nodiscard]] bool FileIsRegular(const char* path);
// True when `path` exists and this user may write it (a device such as
// /dev/lp0 included); nothing is opened.
[[nodiscard]] bool PathWritable(const char* path);
// Finds an existing regular file as a table path is found ("\" or "/",
// each component retried without regard to ASCII case) and sets `found` to
// its spelling on disk. False when there is none (a folder is none); the
// last error code is left alone.
[[nodiscard]] bool FindRegularFile(const char* path, std::string& found);

// Record locks: exclusive, per handle (not per process), never waiting,
// allowed beyond end of file. A lock overlapping one held by any handle,
// this one included, fails with 33. An unlock must name exactly a range
// this handle locked (offset and length); any other fails with 158.
// Offsets and lengths are those of the 32-bit lock protocol: a range
// reaching past 2^32 is cut there so that it never touches the share-mode
// bytes, an offset at or past 2^32 fails with 87, and length 0 locks or
// unlocks nothing and succeeds.
[[nodiscard]] bool FileLock(FileHandle f, uint64_t offset, uint64_t length);
[[nodiscard]] bool FileUnlock(FileHandle f, uint64_t offset, uint64_t length);
// As FileLock, but waits in the kernel while another handle holds the range
// (not for a range this handle holds: that fails at once with 33).
[[nodiscard]] bool FileLockWait(FileHandle f, uint64_t offset, uint64_t length);

// One entry of a folder listing.
struct FolderEntry {
  std::string name;
  uint64_t size = 0;
  int64_t modified = 0;  // seconds since 1970-01-01 UTC
  bool folder = false;
  bool readOnly = false;  // no write permission for this user
};
// The entries of the folder named by `pattern` up to its last "/" or "\"
// whose names match its last component ("*" and "?", ASCII case ignored;
// "X.*" also matches "X"; "*.*" and "" everything), in byte order of the
// names. Folders are listed only when `folders`; "." and ".." never. A
// folder that cannot be read gives no entries and records its code.
std::vector<FolderEntry> ListFolder(const char* pattern, bool folders);
// The value of an environment variable; "" when it is not set.
std::string EnvironmentValue(const char* name);
// The local calendar time of a ListFolder time.
struct CalendarTime {
  uint16_t year, month, day, hour, minute, second;
};
CalendarTime LocalCalendarTime(int64_t seconds);

// Folders. MakeDir creates one folder (its parent must exist).
[[nodiscard]] bool MakeDir(const char* path);
[[nodiscard]] bool RemoveDir(const char* path);
[[nodiscard]] bool ChangeDir(const char* path);
// The current folder without a trailing "/"; "" on failure.
std::string CurrentDir();
// Bytes available to this user on the file system holding `path`, or -1.
[[nodiscard]] int64_t DiskFree(const char* path);

// The Win32-style code of the last failed call of this layer (0 none). One
// value for the whole process.
uint32_t LastErrorCode();
void SetLastErrorCode(uint32_t code);
// Maps an errno value to the Win32-style code: 2 not found, 3 path not found,
// 4 too many files, 5 access denied, 32 sharing violation, 80 file exists,
// 112 disk full, others 31 (general failure). Lock conflicts are not mapped:
// their callers record 32 (share mode) or 33 (record lock).
uint32_t Win32CodeFromErrno(int err);

// The path of the running executable, and its folder with a trailing "/".
// FolderOf answers the text up to and including the last "/" or "\", or
// "./" for a bare name.
std::string ExecutablePath();
std::string FolderOf(const std::string& path);

}  // namespace xrt::platform
