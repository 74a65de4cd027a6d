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
//
// Write locks need a descriptor open for writing, so a handle opened for
// reading holds a read-write descriptor whenever the file permits, and this
// layer refuses writes through it (code 5, as for a Win32 read handle). When
// the file cannot be opened for writing at all, the handle's denials and
// record locks fall back to read locks: they still exclude writers' locks
// but no longer other readers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/os.h"

namespace xrt::platform {
namespace {

constexpr uint64_t kShareReadByte = uint64_t{1} << 32;
constexpr uint64_t kShareWriteByte = kShareReadByte + 1;
constexpr uint64_t kRecordLockLimit = kShareReadByte;  // record locks end here

// Handles opened for reading whose descriptor could write.
class ReadOnlyHandles {
 public:
  void Mark(int fd, bool readOnly) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto index = static_cast<size_t>(fd);
    if (index >= marks_.size()) {
      if (!readOnly) return;
      marks_.resize(index + 1);
    }
    marks_[index] = readOnly;
  }
  bool Has(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto index = static_cast<size_t>(fd);
    return fd >= 0 && index < marks_.size() && marks_[index];
  }

 private:
  std::mutex mutex_;
  std::vector<bool> marks_;  // by descriptor number
};

// Never destroyed, so that files closed during exit still work.
ReadOnlyHandles& ReadOnly() {
  static ReadOnlyHandles* handles = new ReadOnlyHandles;
  return *handles;
}

bool RefuseIfReadOnly(int fd) {
  if (!ReadOnly().Has(fd)) return false;
  SetLastErrorCode(kErrorAccessDenied);
  return true;
}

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
// the code (32 for a conflict). `canWriteLock` is false for a descriptor
// opened read-only.
bool ClaimShare(int fd, bool write, ShareMode share, bool canWriteLock) {
  const short deny = canWriteLock ? F_WRLCK : F_RDLCK;
  const bool denyRead = share == ShareMode::DenyRead || share == ShareMode::Exclusive;
  const bool denyWrite = share == ShareMode::DenyWrite || share == ShareMode::Exclusive;
  int err = SetOfdLock(fd, denyRead ? deny : F_RDLCK, kShareReadByte, 1);
  if (err == 0 && (write || denyWrite)) {
    err = SetOfdLock(fd, denyWrite ? deny : F_RDLCK, kShareWriteByte, 1);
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

// Answers the descriptor, or -1 with errno set.
int OpenDescriptor(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool IsNoWriteAccess(int err) { return err == EACCES || err == EPERM || err == EROFS || err == ETXTBSY; }

// Applies a record lock or unlock of the 32-bit protocol's space, clipped
// at its end; an empty range succeeds without a call.
bool SetRecordLock(int fd, short type, uint64_t offset, uint64_t length) {
  if (length == 0) return true;
  if (offset >= kRecordLockLimit) {
    SetLastErrorCode(kErrorInvalidParameter);
    return false;
  }
  if (length > kRecordLockLimit - offset) length = kRecordLockLimit - offset;
  int err = SetOfdLock(fd, type, offset, length);
  if (err == EBADF && type == F_WRLCK) err = SetOfdLock(fd, F_RDLCK, offset, length);  // read-only file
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
  int fd = OpenDescriptor(found, O_RDWR, 0);
  bool canWriteLock = fd >= 0;
  if (fd < 0 && !write && IsNoWriteAccess(errno)) fd = OpenDescriptor(found, O_RDONLY, 0);
  if (fd < 0) {
    RecordErrno(errno);
    return kNoFile;
  }
  struct stat st{};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {  // a folder is not a file
    close(fd);
    SetLastErrorCode(kErrorAccessDenied);
    return kNoFile;
  }
  if (!ClaimShare(fd, write, share, canWriteLock)) return kNoFile;
  ReadOnly().Mark(fd, !write);
  return fd;
}

FileHandle FileCreate(const char* path, ShareMode share, uint32_t attributes) {
  std::string found;
  if (!ResolvePath(path, true, found)) return kNoFile;
  const mode_t mode = (attributes & kAttrReadOnly) ? 0444 : 0666;
  // Not O_TRUNC: an existing file is emptied only once the share is granted.
  const int fd = OpenDescriptor(found, O_RDWR | O_CREAT, mode);
  if (fd < 0) {
    RecordErrno(errno);
    return kNoFile;
  }
  if (!ClaimShare(fd, true, share, true)) return kNoFile;
  while (ftruncate(fd, 0) != 0) {
    if (errno != EINTR) {
      RecordErrno(errno);
      close(fd);
      return kNoFile;
    }
  }
  ReadOnly().Mark(fd, false);
  return fd;
}

FileHandle FileOpenReport(const char* path, bool truncate) {
  std::string found;
  if (!ResolvePath(path, true, found)) return kNoFile;
  // O_NOFOLLOW refuses a link planted in the folder; O_NONBLOCK keeps a fifo
  // from blocking the open, and fstat then refuses it.
  const int fd = OpenDescriptor(found, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) {
    RecordErrno(errno == ELOOP || errno == ENXIO ? EACCES : errno);
    return kNoFile;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    SetLastErrorCode(kErrorAccessDenied);
    return kNoFile;
  }
  while (truncate && ftruncate(fd, 0) != 0) {
    if (errno != EINTR) {
      RecordErrno(errno);
      close(fd);
      return kNoFile;
    }
  }
  return fd;
}

int64_t FileRegularSize(FileHandle f) {
  struct stat st{};
  if (fstat(f, &st) != 0) {
    RecordErrno(errno);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    SetLastErrorCode(kErrorAccessDenied);
    return -1;
  }
  return st.st_size;
}

bool FileClose(FileHandle f) {
  ReadOnly().Mark(f, false);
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
  if (RefuseIfReadOnly(f)) return -1;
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
  if (RefuseIfReadOnly(f)) return false;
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
