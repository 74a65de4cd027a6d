// The program appended to a copy of the runner. The runner reads the last
// 16 bytes of its own file; when they are the trailer, the program it
// describes runs instead of the command line's modules.
//
// Layout of the appended part (little-endian), P bytes before the trailer:
//
//   offset   size   meaning
//   0        4      module count m, 1 .. 65535
//   4        ...    m times: 4-byte image size s, then s bytes of a module
//                   image (the application module first)
//   ...      4      debug information size d (0: none), then d bytes
//
// Trailer, the last 16 bytes of the file:
//
//   offset   size   meaning
//   0        4      P, the size of the appended part
//   4        4      CRC-32 of the P bytes (see core/crc32.h)
//   8        8      magic "XRTAPP1\n"
#include <cstring>

#include "core/crc32.h"
#include "host/executable.h"
#include "platform/file.h"

namespace xrt {
namespace {

constexpr char kMagic[8] = {'X', 'R', 'T', 'A', 'P', 'P', '1', '\n'};
constexpr uint32_t kTrailerSize = 16;
constexpr uint32_t kMaxAppended = uint32_t{1} << 30;

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t Get32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Closes the handle on every way out.
struct OpenFile {
  platform::FileHandle f;
  ~OpenFile() {
    if (f != platform::kNoFile) (void)platform::FileClose(f);
  }
};

bool ReadAt(platform::FileHandle f, int64_t at, uint8_t* into, uint32_t n) {
  if (platform::FileSeek(f, at, SEEK_SET) != at) return false;
  while (n > 0) {
    int64_t got = platform::FileRead(f, into, n);
    if (got <= 0) return false;
    into += got;
    n -= static_cast<uint32_t>(got);
  }
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeAppendedProgram(const AppendedProgram& program) {
  std::vector<uint8_t> out;
  Put32(out, static_cast<uint32_t>(program.images.size()));
  for (const std::vector<uint8_t>& image : program.images) {
    Put32(out, static_cast<uint32_t>(image.size()));
    out.insert(out.end(), image.begin(), image.end());
  }
  Put32(out, static_cast<uint32_t>(program.debugInfo.size()));
  out.insert(out.end(), program.debugInfo.begin(), program.debugInfo.end());
  const auto size = static_cast<uint32_t>(out.size());
  const uint32_t crc = ~Crc32Update(0xFFFFFFFFu, out.data(), out.size());
  Put32(out, size);
  Put32(out, crc);
  out.insert(out.end(), kMagic, kMagic + sizeof kMagic);
  return out;
}

AppendedStatus ReadAppendedProgram(const std::string& path, AppendedProgram& out, std::string& error) {
  OpenFile file{platform::FileOpen(path.c_str(), false)};
  if (file.f == platform::kNoFile) return AppendedStatus::None;
  const int64_t length = platform::FileRegularSize(file.f);
  if (length < kTrailerSize) return AppendedStatus::None;
  uint8_t trailer[kTrailerSize];
  if (!ReadAt(file.f, length - kTrailerSize, trailer, kTrailerSize) ||
      std::memcmp(trailer + 8, kMagic, sizeof kMagic) != 0)
    return AppendedStatus::None;
  const uint32_t size = Get32(trailer);
  if (size < 8 || size > kMaxAppended || int64_t{size} > length - kTrailerSize) {
    error = "the appended program's size does not fit the file";
    return AppendedStatus::Damaged;
  }
  std::vector<uint8_t> bytes(size);
  if (!ReadAt(file.f, length - kTrailerSize - size, bytes.data(), size)) {
    error = "the appended program cannot be read";
    return AppendedStatus::Damaged;
  }
  if (~Crc32Update(0xFFFFFFFFu, bytes.data(), bytes.size()) != Get32(trailer + 4)) {
    error = "the appended program fails its checksum";
    return AppendedStatus::Damaged;
  }
  // Every size is checked against what is left before it is used.
  const uint8_t* p = bytes.data();
  const uint8_t* end = p + size;
  const uint32_t count = Get32(p);
  p += 4;
  if (count == 0 || count > 65535) {
    error = "the appended program holds no module";
    return AppendedStatus::Damaged;
  }
  for (uint32_t k = 0; k <= count; ++k) {
    if (end - p < 4 || Get32(p) > static_cast<uint64_t>(end - p - 4)) {
      error = "the appended program is truncated";
      return AppendedStatus::Damaged;
    }
    const uint32_t n = Get32(p);
    p += 4;
    if (k < count) out.images.emplace_back(p, p + n);
    else out.debugInfo.assign(p, p + n);
    p += n;
  }
  if (p != end) {
    error = "the appended program has bytes after its end";
    return AppendedStatus::Damaged;
  }
  return AppendedStatus::Found;
}

}  // namespace xrt
