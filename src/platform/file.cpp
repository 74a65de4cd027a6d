// Files through descriptors, with share modes and record locks emulated by
// open-file-description locks.
//
// Share-mode bytes. Record locks of the 32-bit lock protocol stay below 2^32,
// so two bytes above it carry the share mode of every open handle:
//
//   offset      byte     opener takes                    denial takes instead
//   2^32        read     F_RDLCK always                  F_WRLCK (DenyRead, Exclusive)
//   2^32 + 1    write    F_RDLCK when opened to write    F_WRLCK (DenyWrite, Exclusive)
//
// Read locks coexist and a write lock conflicts with every other lock, so a
// denial fails against any handle already using that byte, and any later
// opener that uses the byte fails against the denial. One consequence: two
// read-only handles that both deny writing exclude each other.
// The locks belong to the open file description, so two handles of one
// process conflict exactly as two processes do, and closing a handle drops
// its locks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file.h"
#include "platform/os.h"

namespace xrt::platform {
namespace {

constexpr uint64_t kShareReadByte = uint64_t{1} << 32;
constexpr uint64_t kShareWriteByte = kShareReadByte + 1;
constexpr uint64_t kRecordLockLimit = kShareReadByte;  // record locks end here

// Sets an open-file-description lock without waiting; answers errno or 0.
int SetOfdLock(int fd, short type, uint64_t start, uint64_t length) {
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  while (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

bool IsLockConflict(int err) { return err == EAGAIN || err == EACCES; }

// Takes the share-mode locks for a handle; on failure closes it and records
// the code (32 for a conflict).
bool ClaimShare(int fd, bool write, ShareMode share) {
  const bool denyRead = share == ShareMode::DenyRead || share == ShareMode::Exclusive;
  const bool denyWrite = share == ShareMode::DenyWrite || share == ShareMode::Exclusive;
  int err = SetOfdLock(fd, denyRead ? F_WRLCK : F_RDLCK, kShareReadByte, 1);
  if (err == 0 && (write || denyWrite)) {
    err = SetOfdLock(fd, denyWrite ? F_WRLCK : F_RDLCK, kShareWriteByte, 1);
  }
  if (err == 0) return true;
  close(fd);
  if (IsLockConflict(err)) {
    SetLastErrorCode(kErrorSharingViolation);
  } else {
    RecordErrno(err);
  }
  return false;
}

int OpenDescriptor(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) RecordErrno(errno);
  return fd;
}

// Applies a record lock or unlock of the 32-bit protocol's space, clipped
// at its end; an empty range succeeds without a call.
bool SetRecordLock(int fd, short type, uint64_t offset, uint64_t length) {
  if (length == 0) return true;
  if (offset >= kRecordLockLimit) {
    SetLastErrorCode(kErrorInvalidParameter);
    return false;
  }
  if (length > kRecordLockLimit - offset) length = kRecordLockLimit - offset;
  const int err = SetOfdLock(fd, type, offset, length);
  if (err == 0) return true;
  if (IsLockConflict(err)) {
    SetLastErrorCode(kErrorLockViolation);
  } else {
    RecordErrno(err);
  }
  return false;
}

}  // namespace

FileHandle FileOpen(const char* path, bool write, ShareMode share) {
  std::string found;
  if (!ResolvePath(path, false, found)) return kNoFile;
  const int fd = OpenDescriptor(found, write ? O_RDWR : O_RDONLY, 0);
  if (fd < 0) return kNoFile;
  struct stat st{};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {  // a folder is not a file
    close(fd);
    SetLastErrorCode(kErrorAccessDenied);
    return kNoFile;
  }
  return ClaimShare(fd, write, share) ? fd : kNoFile;
}

FileHandle FileCreate(const char* path, ShareMode share, uint32_t attributes) {
  std::string found;
  if (!ResolvePath(path, true, found)) return kNoFile;
  const mode_t mode = (attributes & kAttrReadOnly) ? 0444 : 0666;
  // Not O_TRUNC: an existing file is emptied only once the share is granted.
  const int fd = OpenDescriptor(found, O_RDWR | O_CREAT, mode);
  if (fd < 0 || !ClaimShare(fd, true, share)) return kNoFile;
  while (ftruncate(fd, 0) != 0) {
    if (errno != EINTR) {
      RecordErrno(errno);
      close(fd);
      return kNoFile;
    }
  }
  return fd;
}

bool FileClose(FileHandle f) {
  // After EINTR the descriptor is gone on Linux; retrying could close another.
  if (close(f) != 0 && errno != EINTR) {
    RecordErrno(errno);
    return false;
  }
  return true;
}

int64_t FileRead(FileHandle f, void* buffer, uint32_t n) {
  auto* bytes = static_cast<char*>(buffer);
  uint32_t done = 0;
  while (done < n) {
    const ssize_t r = read(f, bytes + done, n - done);
    if (r > 0) {
      done += static_cast<uint32_t>(r);
    } else if (r == 0) {
      break;
    } else if (errno != EINTR) {
      RecordErrno(errno);
      return -1;
    }
  }
  return done;
}

int64_t FileWrite(FileHandle f, const void* buffer, uint32_t n) {
  const auto* bytes = static_cast<const char*>(buffer);
  uint32_t done = 0;
  while (done < n) {
    const ssize_t w = write(f, bytes + done, n - done);
    if (w > 0) {
      done += static_cast<uint32_t>(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else {
      RecordErrno(w == 0 ? ENOSPC : errno);
      return done > 0 ? int64_t{done} : -1;
    }
  }
  return done;
}

int64_t FileSeek(FileHandle f, int64_t offset, int whence) {
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (whence < 0 || whence > 2) {
    SetLastErrorCode(kErrorInvalidParameter);
    return -1;
  }
  const off_t pos = lseek(f, static_cast<off_t>(offset), kWhence[whence]);
  if (pos < 0) {
    RecordErrno(errno);
    return -1;
  }
  return pos;
}

bool FileTruncate(FileHandle f, uint64_t size) {
  if (size > static_cast<uint64_t>(INT64_MAX)) {
    SetLastErrorCode(kErrorInvalidParameter);
    return false;
  }
  while (ftruncate(f, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) {
      RecordErrno(errno);
      return false;
    }
  }
  return true;
}

bool FileFlush(FileHandle f) {
  while (fsync(f) != 0) {
    if (errno != EINTR) {
      RecordErrno(errno);
      return false;
    }
  }
  return true;
}

bool FileLock(FileHandle f, uint64_t offset, uint64_t length) {
  return SetRecordLock(f, F_WRLCK, offset, length);
}

bool FileUnlock(FileHandle f, uint64_t offset, uint64_t length) {
  return SetRecordLock(f, F_UNLCK, offset, length);
}

}  // namespace xrt::platform
