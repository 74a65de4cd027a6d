#include <atomic>
#include <cerrno>

#include "platform/file.h"
#include "platform/os.h"

namespace xrt::platform {
namespace {

std::atomic<uint32_t> lastErrorCode{kErrorNone};  // one for the process

}  // namespace

uint32_t LastErrorCode() { return lastErrorCode.load(std::memory_order_relaxed); }

void SetLastErrorCode(uint32_t code) { lastErrorCode.store(code, std::memory_order_relaxed); }

void RecordErrno(int err) { SetLastErrorCode(Win32CodeFromErrno(err)); }

// Lock conflicts (EAGAIN, or EACCES from fcntl) are not mapped here: only the
// caller knows whether a conflict means a sharing or a lock violation.
uint32_t Win32CodeFromErrno(int err) {
  switch (err) {
    case 0: return kErrorNone;
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return kErrorAccessDenied;  // opening a folder as a file
    case EBADF: return kErrorInvalidHandle;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EXDEV: return kErrorNotSameDevice;
    case EBUSY:
    case ETXTBSY: return kErrorSharingViolation;
    case EEXIST: return kErrorFileExists;
    case EINVAL: return kErrorInvalidParameter;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kErrorDiskFull;  // a file-size limit is a full disk to the program
    case ENOTEMPTY: return kErrorDirNotEmpty;
    case ENAMETOOLONG: return kErrorNameTooLong;
    default: return kErrorGeneralFailure;
  }
}

}  // namespace xrt::platform
