// Reading a module image file without trusting its size: the header is read
// and checked before the rest, so a folder, a device or a huge file is
// refused instead of being read whole.
#include <memory>

#include "platform/file.h"
#include "core/image.h"

namespace xrt {
namespace {

struct Closer {
  platform::FileHandle f;
  ~Closer() {
    if (f != platform::kNoFile) platform::FileClose(f);
  }
};

}  // namespace

bool ReadImageFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  Closer file{platform::FileOpen(path.c_str(), false)};
  if (file.f == platform::kNoFile) {
    error = platform::LastErrorCode() == platform::kErrorAccessDenied ? "not a regular file"
                                                                      : "cannot read the file";
    return false;
  }
  int64_t size = platform::FileRegularSize(file.f);
  if (size < 0) {
    error = "not a regular file";
    return false;
  }
  if (static_cast<uint64_t>(size) < kImageHeaderSize) {
    error = "truncated image";
    return false;
  }
  bytes.resize(kImageHeaderSize);
  if (platform::FileRead(file.f, bytes.data(), kImageHeaderSize) != int64_t{kImageHeaderSize}) {
    error = "cannot read the file";
    return false;
  }
  uint64_t expected = ImageSizeFromHeader(bytes.data(), error);
  if (expected == 0) return false;
  if (static_cast<uint64_t>(size) < expected) {
    error = "truncated image";
    return false;
  }
  if (static_cast<uint64_t>(size) > expected) {
    error = "image has " + std::to_string(static_cast<uint64_t>(size) - expected) + " bytes after its pcode";
    return false;
  }
  bytes.resize(expected);
  auto rest = static_cast<uint32_t>(expected - kImageHeaderSize);
  if (platform::FileRead(file.f, bytes.data() + kImageHeaderSize, rest) != int64_t{rest}) {
    error = "cannot read the file";
    return false;
  }
  return true;
}

}  // namespace xrt
