#pragma once
// The file layer: wrappers over the platform's files that keep the file
// error state programs read, the file-name splitter, the open-with-search
// routine the database drivers use to find their files, folders and a few
// system services.
//
// Names. Every name given to this layer is taken as a DOS program writes
// it: "\" and "/" both separate folders, a leading drive ("C:") is dropped
// because every drive letter names the one file system (so "C:\DATA" is
// "/DATA" and "C:DATA" is "DATA"), and blanks and dots at the end of the
// last component are ignored ("CUST." is "CUST"), except for "." and "..".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace xrt {

struct ErrorInfo;

using FileHandle = platform::FileHandle;
inline constexpr FileHandle kNoFile = platform::kNoFile;

// FileOpen mode bits.
inline constexpr uint16_t kOpenWrite = 0x01;          // write only
inline constexpr uint16_t kOpenReadWrite = 0x02;      // read and write
inline constexpr uint16_t kOpenDenyRead = 0x10;       // others may not read
inline constexpr uint16_t kOpenDenyReadWrite = 0x20;  // others may neither read nor write
inline constexpr uint16_t kOpenShared = 0x40;         // the default sharing, said explicitly
inline constexpr uint16_t kOpenDenyWrite = 0x400;     // others may not write
// OpenWithSearch mode bits besides those of FileOpen.
inline constexpr uint16_t kOpenCreate = 0x100;       // create instead of open
inline constexpr uint16_t kOpenAppend = 0x200;       // open, or create when missing; move to the end
inline constexpr uint16_t kOpenDefaultExt = 0x800;   // always use the default extension
inline constexpr uint16_t kOpenUseSettings = 0x1000; // default directory and path settings

// Failure answers of the wrappers.
inline constexpr uint16_t kFileFailed = 0xFFFF;        // FileRead, FileWrite
inline constexpr uint32_t kFileFailed32 = 0xFFFFFFFF;  // FileRead32, FileWrite32, FileSeek
inline constexpr uint16_t kFileErrorOther = 0xFFFF;    // a failed delete or folder operation

// The file error state. Each wrapper clears it first; a failure records
// the platform's Win32-style code in lastError (kFileErrorOther for a
// delete or folder operation) and a failed close sets closeError too.
struct FileErrorState {
  uint16_t lastError = 0;
  uint16_t closeError = 0;  // kFileErrorOther after a failed close
  uint16_t spare = 0;       // a third word that nothing sets
};
inline FileErrorState fileErrors;

// The close error if there is one, else the last error; 0 after success.
uint16_t FileErrorCode();

// Creates a file for reading and writing, shared for both, emptying an
// existing one. attributes: the low 3 bits (1 read-only, 2 hidden, 4 system).
[[nodiscard]] FileHandle FileCreate(const char* name, uint32_t attributes);
// Opens an existing file with the kOpen* access and sharing bits (other
// bits are ignored). kOpenDenyRead refuses other readers, kOpenDenyReadWrite
// every other opener; a conflict fails with 32.
[[nodiscard]] FileHandle FileOpen(const char* name, uint16_t mode);
// False when the handle could not be closed (closeError is then set).
bool FileClose(FileHandle f);
// Bytes read (fewer at end of file), or kFileFailed. A successful read of
// 65535 bytes answers the same value as a failure; FileErrorCode tells
// them apart.
[[nodiscard]] uint16_t FileRead(FileHandle f, void* buffer, uint16_t count);
// Bytes written. Count 0 ends the file at the current position and answers
// 0. A full disk answers the shorter count and records nothing; any other
// failure answers kFileFailed.
[[nodiscard]] uint16_t FileWrite(FileHandle f, const void* buffer, uint16_t count);
[[nodiscard]] uint32_t FileRead32(FileHandle f, void* buffer, uint32_t count);
[[nodiscard]] uint32_t FileWrite32(FileHandle f, const void* buffer, uint32_t count);
// Moves the position (origin 0 start, 1 current, 2 end) and answers it, or
// kFileFailed32. Positions at or beyond 2^32 - 1 are refused with 87 and
// leave the position where it was.
[[nodiscard]] uint32_t FileSeek(FileHandle f, int64_t offset, int origin);
[[nodiscard]] bool FileDelete(const char* name);
// Fails with 80 when `to` exists.
[[nodiscard]] bool FileRename(const char* from, const char* to);
// Locks (or, with `unlock`, unlocks) a byte range without waiting; locks
// may lie beyond the end of the file. A failure records no error, so
// FileErrorCode answers 0 after it.
[[nodiscard]] bool FileLock(FileHandle f, uint32_t offset, uint32_t length, bool unlock);
[[nodiscard]] bool FileFlush(FileHandle f);

// SplitFileName output sizes: the drive holds 2 characters, every other
// part 255, each followed by a NUL.
inline constexpr size_t kDriveSize = 3;
inline constexpr size_t kFilePartSize = 256;
// Splits a file name (leading blanks ignored, cut to 260 characters) into
// drive ("X:"), directory (up to and including the last "\" or "/"), name
// and extension (from the name's last "." on; none for "." and "..", which
// stay with the directory). Trailing blanks leave the extension. Any output
// may be null.
void SplitFileName(std::string_view text, char* drive, char* directory, char* name, char* extension);

// The names OpenWithSearch tries, in order: for a bare name (no drive, no
// directory) the default directory first when mode has kOpenUseSettings,
// then every entry of the path list (entries separated by "," or ";",
// blanks around them ignored, empty ones skipped); a name with a drive or
// directory only as written. defaultExt and pathList may be null.
std::vector<std::string> SearchNames(const char* name, const char* defaultExt, uint16_t mode,
                                     const char* pathList);
// Opens (or creates, kOpenCreate / kOpenAppend) the first of SearchNames
// that succeeds. The search goes on only while files or folders are
// missing (codes 2 and 3): a file that exists but cannot be opened ends it
// with that error. kOpenAppend creates only a file that is missing. On
// failure fills `info` when given: filename the first name tried (valid
// until the next failing search), tries + 1 when it offers retry, osCode
// FileErrorCode(), genCode 20 for a creation and 21 for an open; answers
// kNoFile and the caller raises the error.
[[nodiscard]] FileHandle OpenWithSearch(const char* name, const char* defaultExt, uint16_t mode,
                                        const char* pathList, ErrorInfo* info);

// Folders; on failure lastError is kFileErrorOther.
[[nodiscard]] bool MakeDir(const char* path);
[[nodiscard]] bool ChangeDir(const char* path);
[[nodiscard]] bool RemoveDir(const char* path);
// Makes the root of drive `letter` current; answers 0 or kFileErrorOther.
uint16_t ChangeDrive(char letter);
// 0 when drive `letter` can be made current (the current folder is kept).
uint16_t DriveReady(char letter);
// The current folder in a static buffer of 260 characters; "" when it
// cannot be read or does not fit.
const char* CurrentDir();
// The first character of CurrentDir, upper-cased; 0 when there is none.
char CurrentDrive();
// True when a file or folder matches `pattern` (trailing blanks removed, cut
// to 260 characters); the last component may hold "*" and "?".
bool FileExists(std::string_view pattern);
// Writes the computer name (cut to 32 characters, padded with blanks to 15
// when shorter) and a NUL into buffer (at least 33 bytes); answers its length.
size_t ComputerName(char* buffer);
// Bytes free to this user on drive `drive` (1 for A, 2 for B, ..., 0 the
// current folder's file system), or -1.
double DiskFree(int drive);

}  // namespace xrt
