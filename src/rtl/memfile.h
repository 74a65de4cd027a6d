#pragma once
// The memory-variable file (.mem) that SAVE TO writes and RESTORE FROM
// reads: its codec, free of the machine, so that tests and the fuzz target
// run it alone. memfile.cpp draws the layout.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xrt {

// One saved variable.
struct MemEntry {
  std::string name;     // upper case, 1-10 characters
  char type = 'C';      // 'C', 'N', 'D' or 'L'
  std::string text;     // C: the bytes
  double number = 0;    // N: the value; D: the Julian day number (0 = empty)
  uint8_t width = 0;    // N: display width (0 = none recorded)
  uint8_t decimals = 0; // N: decimals
  bool logical = false; // L
};

// The longest string a .mem file holds: its length and the NUL count in 16 bits.
inline constexpr size_t kMemTextMax = 65534;
// The longest name kept; longer names are cut on saving.
inline constexpr size_t kMemNameMax = 10;

// Appends the file's bytes for the entries, ending in Ctrl-Z. False (with
// the entry named in `why`) when a string is longer than kMemTextMax.
[[nodiscard]] bool EncodeMemFile(const std::vector<MemEntry>& entries, std::string& out, std::string& why);
// Decodes a whole file into `entries` (replacing them). False with the
// reason and offset in `why` for anything the layout does not allow; then
// `entries` is left empty.
[[nodiscard]] bool DecodeMemFile(const uint8_t* data, size_t size, std::vector<MemEntry>& entries, std::string& why);

}  // namespace xrt
