// File wrappers with the file error state, folders and system services.
#include "rtl/files.h"

#include <cstring>

#include "platform/process.h"
#include "rtl/collate.h"
#include "rtl/extend.h"
#include "rtl/natives.h"
#include "core/stack.h"

namespace xrt {
namespace {

// As a buffer size this includes the NUL, so CurrentDir can answer at most 259 characters.
constexpr size_t kMaxPath = 260;

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The name as the platform takes it (see files.h): without a drive, and
// without blanks and dots at the end of the last component unless
// `keepDots` (a wildcard pattern, where "*." means something) or the
// component is "." or "..".
std::string DiskName(std::string_view name, bool keepDots = false) {
  // "C:\DATA\FILE. " loses its drive, then the blank, then the dot, and ends as "\DATA\FILE". Only
  // the last component is trimmed.
  const bool hadDrive = name.size() >= 2 && name[1] == ':' && IsAsciiLetter(name[0]);
  if (hadDrive) name.remove_prefix(2);
  std::string disk(name);
  size_t start = disk.size();
  while (start > 0 && !IsSeparator(disk[start - 1])) --start;
  // Also true when the name ends in a separator, so "DATA\" passes unchanged.
  const bool onlyDots = disk.find_first_not_of('.', start) == std::string::npos;
  if (!onlyDots) {
    while (disk.size() > start && (disk.back() == ' ' || (!keepDots && disk.back() == '.'))) disk.pop_back();
  }
  if (disk.empty() && hadDrive) disk.push_back('.');  // "C:" alone: the current folder
  return disk;
}

// A null name is treated as an empty one, which stays empty.
std::string DiskName(const char* name) { return DiskName(std::string_view(name ? name : "")); }

// Clears the file error state and the platform's code, so that the code
// read after a failure is that failure's.
void ClearErrors() {
  fileErrors = FileErrorState{};
  platform::SetLastErrorCode(platform::kErrorNone);
}

// Call this right after the platform call that failed, before another can change the code. A code
// of 0 is replaced, so that a failure does not read as success.
void RecordFailure() {
  const uint32_t code = platform::LastErrorCode();
  fileErrors.lastError = static_cast<uint16_t>(code != 0 ? code : platform::kErrorGeneralFailure);
}

// A write through the platform for both counts' wrappers: answers the bytes
// written or -1 (see FileWrite).
int64_t WriteOrEnd(FileHandle f, const void* buffer, uint32_t count) {
  ClearErrors();
  // Writing nothing cuts the file at the current position: at position 100 of a 500-byte file, 100
  // bytes remain.
  if (count == 0) {
    const int64_t pos = platform::FileSeek(f, 0, 1);
    if (pos < 0 || !platform::FileTruncate(f, static_cast<uint64_t>(pos))) {
      RecordFailure();
      return -1;
    }
    return 0;
  }
  const int64_t n = platform::FileWrite(f, buffer, count);
  if (n == count) return n;
  // A full disk shows as a short count with no error recorded: 1000 of 4096 bytes written answers
  // 1000. Callers must compare the count with what they asked for. ClearErrors ran first, so the
  // code belongs to this write.
  if (platform::LastErrorCode() == platform::kErrorDiskFull) return n < 0 ? 0 : n;
  // Any other short write counts as failed, even when part of the data went out.
  RecordFailure();
  return -1;
}

// Fewer bytes than asked for is not a failure; only a negative answer is recorded.
int64_t ReadCounted(FileHandle f, void* buffer, uint32_t count) {
  ClearErrors();
  const int64_t n = platform::FileRead(f, buffer, count);
  if (n < 0) RecordFailure();
  return n;
}

// The first match wins, so a mode that matches several tests gets the one tried earliest, with
// exclusive use first.
platform::ShareMode ShareOf(uint16_t mode) {
  if (mode & kOpenDenyReadWrite) return platform::ShareMode::Exclusive;
  if (mode & kOpenDenyRead) return platform::ShareMode::DenyRead;
  if (mode & kOpenDenyWrite) return platform::ShareMode::DenyWrite;
  return platform::ShareMode::DenyNone;
}

// Runs a folder operation with the folder result convention.
bool FolderResult(bool ok) {
  // Records one fixed code in place of the platform's own. FileDelete follows this convention too.
  if (!ok) fileErrors.lastError = kFileErrorOther;
  return ok;
}

std::string DriveRoot(char letter) { return std::string{letter, ':', '\\'}; }

}  // namespace

// A close error hides the last error. Both are cleared at the start of the next wrapper that calls
// ClearErrors, so read this before making another file call.
uint16_t FileErrorCode() { return fileErrors.closeError != 0 ? fileErrors.closeError : fileErrors.lastError; }

FileHandle FileCreate(const char* name, uint32_t attributes) {
  ClearErrors();
  // Only the low three attribute bits reach the platform.
  const FileHandle f = platform::FileCreate(DiskName(name).c_str(), platform::ShareMode::DenyNone, attributes & 7);
  if (f == kNoFile) RecordFailure();
  return f;
}

FileHandle FileOpen(const char* name, uint16_t mode) {
  ClearErrors();
  // Without a write bit the file is opened for reading only.
  const bool write = (mode & (kOpenWrite | kOpenReadWrite)) != 0;
  const FileHandle f = platform::FileOpen(DiskName(name).c_str(), write, ShareOf(mode));
  if (f == kNoFile) RecordFailure();
  return f;
}

bool FileClose(FileHandle f) {
  ClearErrors();
  if (platform::FileClose(f)) return true;
  RecordFailure();
  // Both fields are set: lastError has the platform's code, but FileErrorCode answers this one.
  fileErrors.closeError = kFileErrorOther;
  return false;
}

uint16_t FileRead(FileHandle f, void* buffer, uint16_t count) {
  const int64_t n = ReadCounted(f, buffer, count);
  return n < 0 ? kFileFailed : static_cast<uint16_t>(n);
}

uint16_t FileWrite(FileHandle f, const void* buffer, uint16_t count) {
  const int64_t n = WriteOrEnd(f, buffer, count);
  return n < 0 ? kFileFailed : static_cast<uint16_t>(n);
}

uint32_t FileRead32(FileHandle f, void* buffer, uint32_t count) {
  const int64_t n = ReadCounted(f, buffer, count);
  return n < 0 ? kFileFailed32 : static_cast<uint32_t>(n);
}

uint32_t FileWrite32(FileHandle f, const void* buffer, uint32_t count) {
  const int64_t n = WriteOrEnd(f, buffer, count);
  return n < 0 ? kFileFailed32 : static_cast<uint32_t>(n);
}

uint32_t FileSeek(FileHandle f, int64_t offset, int origin) {
  ClearErrors();
  // Only a relative move needs the old position, since its target is unknown until the move is
  // made. An absolute target is checked before anything moves.
  const int64_t before = origin != 0 ? platform::FileSeek(f, 0, 1) : 0;  // to go back to
  if (before < 0) {
    RecordFailure();
    return kFileFailed32;
  }
  // The limit itself is refused too, because a position equal to kFileFailed32 would look like a
  // failure.
  if (origin == 0 && offset >= int64_t{kFileFailed32}) {
    fileErrors.lastError = platform::kErrorInvalidParameter;
    return kFileFailed32;
  }
  const int64_t pos = platform::FileSeek(f, offset, origin);
  if (pos < 0) {
    RecordFailure();
    return kFileFailed32;
  }
  if (pos >= int64_t{kFileFailed32}) {  // beyond what a 32-bit position can say
    (void)platform::FileSeek(f, before, 0);
    fileErrors.lastError = platform::kErrorInvalidParameter;
    return kFileFailed32;
  }
  return static_cast<uint32_t>(pos);
}

bool FileDelete(const char* name) {
  ClearErrors();
  return FolderResult(platform::FileDelete(DiskName(name).c_str()));
}

bool FileRename(const char* from, const char* to) {
  ClearErrors();
  if (platform::FileRename(DiskName(from).c_str(), DiskName(to).c_str())) return true;
  RecordFailure();
  return false;
}

// A refused lock or unlock shows only in the answer; no error is recorded for FileErrorCode.
bool FileLock(FileHandle f, uint32_t offset, uint32_t length, bool unlock) {
  ClearErrors();
  return unlock ? platform::FileUnlock(f, offset, length) : platform::FileLock(f, offset, length);
}

bool FileFlush(FileHandle f) {
  ClearErrors();
  if (platform::FileFlush(f)) return true;
  RecordFailure();
  return false;
}

bool MakeDir(const char* path) {
  ClearErrors();
  return FolderResult(platform::MakeDir(DiskName(path).c_str()));
}

bool ChangeDir(const char* path) {
  ClearErrors();
  return FolderResult(platform::ChangeDir(DiskName(path).c_str()));
}

bool RemoveDir(const char* path) {
  ClearErrors();
  return FolderResult(platform::RemoveDir(DiskName(path).c_str()));
}

// The result is read from the error state, which ChangeDir clears first and fills on failure.
// DiskName drops the letter from "C:\", so the folder asked for is "\".
uint16_t ChangeDrive(char letter) {
  (void)ChangeDir(DriveRoot(letter).c_str());
  return fileErrors.lastError;
}

uint16_t DriveReady(char letter) {
  // The platform's answer has no length limit, so the way back is always known.
  const std::string back = platform::CurrentDir();
  // With no folder to return to, the drive is not tried at all.
  if (back.empty()) {
    ClearErrors();
    fileErrors.lastError = kFileErrorOther;
    return kFileErrorOther;
  }
  const uint16_t result = ChangeDrive(letter);
  // Calls the platform directly, so the error state left by ChangeDrive stays as it is. After a
  // failure there was no move to undo.
  if (result == 0) (void)platform::ChangeDir(back.c_str());
  return result;
}

const char* CurrentDir() {
  static char buffer[kMaxPath];
  const std::string dir = platform::CurrentDir();
  // A path that does not fit gives "" and not a cut one, which could name a different folder.
  const size_t n = dir.size() < kMaxPath ? dir.size() : 0;
  std::memcpy(buffer, dir.data(), n);
  buffer[n] = '\0';
  return buffer;
}

// Takes the first character of the current folder as it comes, without checking that it is a
// letter.
char CurrentDrive() { return static_cast<char>(UpperChar(static_cast<uint8_t>(CurrentDir()[0]))); }

bool FileExists(std::string_view pattern) {
  pattern = pattern.substr(0, TrimRightLength(pattern.data(), pattern.size()));
  pattern = pattern.substr(0, kMaxPath);
  size_t start = pattern.size();
  while (start > 0 && !IsSeparator(pattern[start - 1])) --start;
  // Wildcards are looked for only in the last component. So "*." keeps its dot, while "README." is
  // looked up as "README".
  const bool wildcard = pattern.find_first_of("*?", start) != std::string_view::npos;
  const std::string disk = DiskName(pattern, wildcard);
  // An empty pattern matches nothing, but "C:" has become "." by now and asks about the current
  // folder.
  return !disk.empty() && platform::FileExists(disk.c_str());
}

// The buffer needs 33 bytes, for 32 characters and the NUL. Short names are padded with blanks and
// the padding counts: "HOST" answers 15.
size_t ComputerName(char* buffer) {
  constexpr size_t kMaxName = 32, kPadTo = 15;
  std::string name = platform::ComputerName();
  if (name.size() > kMaxName) name.resize(kMaxName);
  if (name.size() < kPadTo) name.resize(kPadTo, ' ');
  std::memcpy(buffer, name.data(), name.size());
  buffer[name.size()] = '\0';
  return name.size();
}

double DiskFree(int drive) {
  // Drive 0 is the current folder's, and 1 to 26 stand for A to Z, so 3 builds "C:\". Anything
  // else answers -1.
  if (drive < 0 || drive > 26) return -1;
  const std::string path = drive == 0 ? "." : DiskName(DriveRoot(static_cast<char>('A' + drive - 1)));
  return static_cast<double>(platform::DiskFree(path.c_str()));
}

// FILE(name): .T. when a file or folder matches name (wildcards allowed);
// .F. for a non-string.
uint16_t FILE() {
  // Null means the argument is missing or not a string, and the test below then skips the lookup.
  const char* pattern = ParamString(1);
  SetReturnLogical(pattern != nullptr && FileExists(std::string_view(pattern, ParamLength(1))));
  return 0;
}

}  // namespace xrt
