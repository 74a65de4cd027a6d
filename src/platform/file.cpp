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

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <map>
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

// What this layer keeps per open handle: whether it was opened for reading
// on a descriptor that could write, and the record ranges it holds. The
// kernel merges adjacent or overlapping locks of one description, so the
// ranges are kept here to refuse a second lock on a held range (33) and an
// unlock of a range that was never locked as one (158), as the described
// platform does.
class HandleTable {
 public:
  // Starts the record of a newly opened descriptor (a reused number forgets
  // whatever its former handle held).
  void Open(int fd, bool readOnly) {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot(fd) = Handle{readOnly, {}};
  }
  void Close(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd >= 0 && static_cast<size_t>(fd) < handles_.size()) handles_[static_cast<size_t>(fd)] = Handle{};
  }
  bool ReadOnly(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    return fd >= 0 && static_cast<size_t>(fd) < handles_.size() && handles_[static_cast<size_t>(fd)].readOnly;
  }
  // Runs `apply` (answers errno or 0) for a lock of [start, start+length)
  // when no range of this handle overlaps it, and records the range when it
  // succeeds; answers errno, or -1 for an overlap.
  template <typename Apply>
  int Lock(int fd, uint64_t start, uint64_t length, Apply apply) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& ranges = Slot(fd).ranges;
    auto next = ranges.lower_bound(start);
    if (next != ranges.end() && next->first < start + length) return -1;
    if (next != ranges.begin() && std::prev(next)->first + std::prev(next)->second > start) return -1;
    const int err = apply();
    if (err == 0) ranges.emplace_hint(next, start, length);
    return err;
  }
  // Runs `apply` for an unlock of exactly a recorded range and forgets the
  // range when it succeeds; answers errno, or -1 when no such range is held.
  template <typename Apply>
  int Unlock(int fd, uint64_t start, uint64_t length, Apply apply) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd < 0 || static_cast<size_t>(fd) >= handles_.size()) return -1;
    auto& ranges = handles_[static_cast<size_t>(fd)].ranges;
    const auto held = ranges.find(start);
    if (held == ranges.end() || held->second != length) return -1;
    const int err = apply();
    if (err == 0) ranges.erase(held);
    return err;
  }

 private:
  struct Handle {
    bool readOnly = false;                  // opened for reading; writes refused
    std::map<uint64_t, uint64_t> ranges;    // record locks: start -> length
  };
  Handle& Slot(int fd) {
    const auto index = static_cast<size_t>(fd);
    if (index >= handles_.size()) handles_.resize(index + 1);
    return handles_[index];
  }
  std::mutex mutex_;
  std::vector<Handle> handles_;  // by descriptor number
};

// Never destroyed, so that files closed during exit still work.
HandleTable& Handles() {
  static HandleTable* handles = new HandleTable;
  return *handles;
}

bool RefuseIfReadOnly(int fd) {
  if (!Handles().ReadOnly(fd)) return false;
  SetLastErrorCode(kErrorAccessDenied);
  return true;
}

// Sets an open-file-description lock without waiting; answers errno or 0.
int SetOfdLock(int fd, short type, uint64_t start, uint64_t length, bool wait = false) {
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  while (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0) {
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

// Checks a range of the 32-bit protocol's space and clips it at its end;
// false with 87 for an offset past it.
bool ClipRecordRange(uint64_t offset, uint64_t& length) {
  if (offset >= kRecordLockLimit) {
    SetLastErrorCode(kErrorInvalidParameter);
    return false;
  }
  if (length > kRecordLockLimit - offset) length = kRecordLockLimit - offset;
  return true;
}

// Records the outcome of a record lock call: -1 (refused by the handle's
// own ranges) and a conflict become `refusal`.
bool RecordLockOutcome(int err, uint32_t refusal) {
  if (err == 0) return true;
  if (err == -1 || IsLockConflict(err)) {
    SetLastErrorCode(refusal);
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
  Handles().Open(fd, !write);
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
  Handles().Open(fd, false);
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
  Handles().Close(f);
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

namespace {
// Counts a call down towards its injected failure; true once it is reached.
bool Injected(uint32_t& countdown) {
  if (countdown == 0) return false;
  if (countdown == 1) return true;
  --countdown;
  return false;
}
}  // namespace

namespace {
WriteObserver* observer = nullptr;

// The power-cut simulation: per descriptor, the size at its last flush and
// every write since (old and new bytes), oldest first.
struct UnsyncedWrite {
  uint64_t offset;
  std::vector<char> before, after;  // after empty: a truncation
  bool write;
};
struct Unsynced {
  int64_t syncedSize = -1;
  std::vector<UnsyncedWrite> writes;
};
std::map<int, Unsynced>& UnsyncedWrites() {
  static std::map<int, Unsynced> m;
  return m;
}
uint32_t powerCutSeed = 1;

void NoteUnsynced(int f, uint64_t offset, uint32_t n, const void* bytes) {
  Unsynced& u = UnsyncedWrites()[f];
  struct stat st{};
  if (u.syncedSize < 0 && fstat(f, &st) == 0) u.syncedSize = st.st_size;
  UnsyncedWrite w{offset, std::vector<char>(n), {}, bytes != nullptr};
  const ssize_t got = pread(f, w.before.data(), n, static_cast<off_t>(offset));
  w.before.resize(got > 0 ? static_cast<size_t>(got) : 0);
  if (bytes) w.after.assign(static_cast<const char*>(bytes), static_cast<const char*>(bytes) + n);
  u.writes.push_back(std::move(w));
}

// At the cut: of the writes no flush made durable, some reached the disk
// and some did not, in any mix (the disk may write blocks in any order).
// The files go back to what their last flush left, then a random part of
// the unsynced writes is applied again, each whole or not at all.
[[noreturn]] void PowerCut() {
  uint32_t x = powerCutSeed * 2654435761u + 1;
  for (auto& [f, u] : UnsyncedWrites()) {
    for (auto it = u.writes.rbegin(); it != u.writes.rend(); ++it)
      if (!it->before.empty()) (void)!pwrite(f, it->before.data(), it->before.size(), static_cast<off_t>(it->offset));
    struct stat st{};
    if (u.syncedSize >= 0 && fstat(f, &st) == 0 && st.st_size > u.syncedSize) (void)!ftruncate(f, u.syncedSize);
    for (const UnsyncedWrite& w : u.writes) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      if (w.write && (x & 1)) (void)!pwrite(f, w.after.data(), w.after.size(), static_cast<off_t>(w.offset));
    }
  }
  kill(getpid(), SIGKILL);
  for (;;) pause();
}

// Counts a write towards the cut; notes it while a cut is set.
void PowerWatch(int f, uint64_t offset, uint32_t n, const void* bytes) {
  if (fileFaults.powerCutWrite == 0) return;
  if (fileFaults.powerCutWrite == 1) PowerCut();
  --fileFaults.powerCutWrite;
  NoteUnsynced(f, offset, n, bytes);
}
}  // namespace

void SetWriteObserver(WriteObserver* o) { observer = o; }

int64_t FileReadAt(FileHandle f, uint64_t offset, void* buffer, uint32_t n) {
  uint32_t done = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (done < n) {
    const ssize_t r = pread(f, bytes + done, n - done, static_cast<off_t>(offset + done));
    if (r > 0) {
      done += static_cast<uint32_t>(r);
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else if (r == 0) {
      break;
    } else {
      RecordErrno(errno);
      return -1;
    }
  }
  return done;
}

bool FileWriteAtDirect(FileHandle f, uint64_t offset, const void* buffer, uint32_t n) {
  ++fileFaults.writes;
  PowerWatch(f, offset, n, buffer);
  if (Injected(fileFaults.killWrite)) {
    kill(getpid(), SIGKILL);
    for (;;) pause();
  }
  uint32_t done = 0;
  const auto* bytes = static_cast<const char*>(buffer);
  while (done < n) {
    const ssize_t w = pwrite(f, bytes + done, n - done, static_cast<off_t>(offset + done));
    if (w > 0) {
      done += static_cast<uint32_t>(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else {
      RecordErrno(w == 0 ? ENOSPC : errno);
      return false;
    }
  }
  return true;
}

uint64_t FileIdentity(FileHandle f) {
  struct stat st{};
  if (fstat(f, &st) != 0) return 0;
  return (static_cast<uint64_t>(st.st_dev) << 40) ^ static_cast<uint64_t>(st.st_ino);
}

FileHandle FileOpenOrCreate(const char* path) {
  std::string found;
  if (!ResolvePath(path, true, found)) return kNoFile;
  const int fd = OpenDescriptor(found, O_RDWR | O_CREAT, 0666);
  if (fd < 0) {
    RecordErrno(errno);
    return kNoFile;
  }
  Handles().Open(fd, false);
  return fd;
}

void KillPointForTests() {
  ++fileFaults.writes;
  if (Injected(fileFaults.killWrite)) {
    kill(getpid(), SIGKILL);
    for (;;) pause();
  }
}

bool FileIsRegular(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

void LoadFileFaultsFromEnvironment() {
  auto load = [](const char* name, uint32_t& into) {
    const char* v = getenv(name);
    if (!v || !*v) return;
    char* end = nullptr;
    const unsigned long n = strtoul(v, &end, 10);
    if (end && *end == 0 && n > 0 && n < 0xFFFFFFFFul) into = static_cast<uint32_t>(n);
  };
  load("XRT_TEST_KILL_AT_WRITE", fileFaults.killWrite);
  load("XRT_TEST_POWER_CUT_AT_WRITE", fileFaults.powerCutWrite);
  powerCutSeed = fileFaults.powerCutWrite;
}

int64_t FileWrite(FileHandle f, const void* buffer, uint32_t n) {
  if (RefuseIfReadOnly(f)) return -1;
  ++fileFaults.writes;
  if (Injected(fileFaults.failWrite)) {
    RecordErrno(ENOSPC);
    return -1;
  }
  if (observer || fileFaults.powerCutWrite) {
    const off_t at = lseek(f, 0, SEEK_CUR);
    if (at >= 0 && observer && !observer->BeforeWrite(f, static_cast<uint64_t>(at), n)) return -1;
    if (at >= 0) PowerWatch(f, static_cast<uint64_t>(at), n, buffer);
  }
  const auto* bytes = static_cast<const char*>(buffer);
  if (Injected(fileFaults.killWrite)) {
    if (n / 2) (void)!write(f, bytes, n / 2);
    kill(getpid(), SIGKILL);
    for (;;) pause();
  }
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
  if (observer && !observer->BeforeTruncate(f, size)) return false;
  if (fileFaults.powerCutWrite) {
    struct stat st{};
    if (fstat(f, &st) == 0 && static_cast<uint64_t>(st.st_size) > size)
      NoteUnsynced(f, size, static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size) - size, 1u << 26)),
                   nullptr);
  }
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
  if (Injected(fileFaults.failFlush)) {
    RecordErrno(EIO);
    return false;
  }
  while (fsync(f) != 0) {
    if (errno != EINTR) {
      RecordErrno(errno);
      return false;
    }
  }
  if (fileFaults.powerCutWrite) UnsyncedWrites().erase(f);
  return true;
}

bool FileLock(FileHandle f, uint64_t offset, uint64_t length) {
  if (length == 0) return true;
  if (!ClipRecordRange(offset, length)) return false;
  const int err = Handles().Lock(f, offset, length, [&] {
    int e = SetOfdLock(f, F_WRLCK, offset, length);
    if (e == EBADF) e = SetOfdLock(f, F_RDLCK, offset, length);  // read-only file
    return e;
  });
  return RecordLockOutcome(err, kErrorLockViolation);
}

bool FileLockWait(FileHandle f, uint64_t offset, uint64_t length) {
  if (length == 0) return true;
  if (!ClipRecordRange(offset, length)) return false;
  const int err = Handles().Lock(f, offset, length, [&] { return SetOfdLock(f, F_WRLCK, offset, length, true); });
  return RecordLockOutcome(err, kErrorLockViolation);
}

bool FileUnlock(FileHandle f, uint64_t offset, uint64_t length) {
  if (length == 0) return true;
  if (!ClipRecordRange(offset, length)) return false;
  const int err = Handles().Unlock(f, offset, length, [&] { return SetOfdLock(f, F_UNLCK, offset, length); });
  return RecordLockOutcome(err, kErrorNotLocked);
}

bool HeldWithDenial(const std::string& path) {
  const int fd = OpenDescriptor(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0);
  if (fd < 0) return false;  // a link, or unreadable: nothing to learn
  bool denied = false;
  struct stat st{};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    struct flock fl{};
    fl.l_type = F_RDLCK;  // any write lock on the share bytes is a denial
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(kShareReadByte);
    fl.l_len = 2;
    denied = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  }
  close(fd);
  return denied;
}

}  // namespace xrt::platform
