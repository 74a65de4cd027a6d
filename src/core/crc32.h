#pragma once
// CRC-32 over the reflected polynomial 0xEDB88320.
#include <cstddef>
#include <cstdint>

namespace xrt {

// Runs the CRC register over n bytes starting from `crc` and answers the new
// register. No final inversion: symbol hashes use the register as it stands.
uint32_t Crc32Update(uint32_t crc, const void* bytes, size_t n);

// Hash of a name as the symbol registry keys it: start 0xFFFFFFFF, bytes up
// to the NUL, no final inversion.
uint32_t NameHash(const char* name);

}  // namespace xrt
