// Fuzz target over executables' appended programs: the input follows a few
// bytes that stand for the runner, and its trailer's checksum is recomputed
// when it is long enough to have one, so that mutations reach the size and
// module checks instead of stopping at the checksum. Every image found is
// then decoded and verified as the runner does.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/image.h"
#include "host/executable.h"
#include "platform/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(64, 0x7F);  // the runner's bytes
  bytes.insert(bytes.end(), data, data + size);
  if (size >= 16) {
    // Trailer: P, CRC-32 of the P bytes before it, magic.
    uint8_t* trailer = bytes.data() + bytes.size() - 16;
    const uint32_t p = uint32_t{trailer[0]} | uint32_t{trailer[1]} << 8 | uint32_t{trailer[2]} << 16 |
                       uint32_t{trailer[3]} << 24;
    if (p <= bytes.size() - 16) {
      const uint32_t crc = ~xrt::Crc32Update(0xFFFFFFFFu, trailer - p, p);
      for (int i = 0; i < 4; ++i) trailer[4 + i] = static_cast<uint8_t>(crc >> (8 * i));
    }
    static const char magic[8] = {'X', 'R', 'T', 'A', 'P', 'P', '1', '\n'};
    for (int i = 0; i < 8; ++i) trailer[8 + i] = static_cast<uint8_t>(magic[i]);
  }
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("appended-fuzz-" + std::to_string(::getpid()) + ".bin")).string();
  xrt::platform::FileHandle f = xrt::platform::FileCreate(path.c_str());
  if (f == xrt::platform::kNoFile) return 0;
  const bool written = xrt::platform::FileWrite(f, bytes.data(), static_cast<uint32_t>(bytes.size())) ==
                       static_cast<int64_t>(bytes.size());
  (void)xrt::platform::FileClose(f);
  if (!written) return 0;
  xrt::AppendedProgram program;
  std::string error;
  if (xrt::ReadAppendedProgram(path, program, error) == xrt::AppendedStatus::Found) {
    for (const std::vector<uint8_t>& image : program.images) {
      xrt::ModuleImage decoded;
      (void)xrt::DecodeImage(image.data(), image.size(), decoded, error);
    }
  }
  return 0;
}
