// Arbitrary bytes as a .mem file. A file the decoder accepts must encode
// back and decode again to the same variables; a refused one leaves no
// variables. The input is copied to a buffer of its exact size so that any
// read past its end is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rtl/memfile.h"

namespace {

bool Same(const xrt::MemEntry& a, const xrt::MemEntry& b) {
  if (a.name != b.name || a.type != b.type) return false;
  switch (a.type) {
    case 'C': return a.text == b.text;
    case 'N': return std::memcmp(&a.number, &b.number, sizeof a.number) == 0 && a.width == b.width && a.decimals == b.decimals;
    case 'D': return a.number == b.number;
    default: return a.logical == b.logical;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> exact(data, data + size);
  std::vector<xrt::MemEntry> entries;
  std::string why;
  if (!xrt::DecodeMemFile(exact.data(), exact.size(), entries, why)) {
    if (!entries.empty() || why.empty()) std::abort();
    return 0;
  }
  std::string bytes;
  if (!xrt::EncodeMemFile(entries, bytes, why)) std::abort();
  std::vector<xrt::MemEntry> again;
  if (!xrt::DecodeMemFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), again, why)) std::abort();
  if (again.size() != entries.size()) std::abort();
  for (size_t i = 0; i < entries.size(); ++i)
    if (!Same(entries[i], again[i])) std::abort();
  return 0;
}
