// Key encoding and order.
//
//   value          key length   bytes                                   pad
//   string, memo   its length   the bytes, cut or padded with blanks    0x20
//                  (at most 240)
//   number         8            IEEE double, big-endian; top bit set    0x00
//                               when >= 0, all bits inverted when < 0,
//                               -0.0 as 0.0
//   date           8            the day number as a number (empty: 0)   0x00
//   logical        1            "T" or "F"                              0x20
//
// Numbers and dates so encoded order as unsigned bytes; blank-padded keys
// order by collation.
#include <cstring>

#include "cdx/internal.h"
#include "core/stack.h"
#include "rtl/collate.h"

namespace xrt {

namespace {

void EncodeDouble(double x, uint8_t* out) {
  if (x == 0) x = 0.0;  // -0.0 orders with 0.0
  uint64_t bits;
  std::memcpy(&bits, &x, 8);
  if (bits >> 63) bits = ~bits;
  else bits |= uint64_t{1} << 63;
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
}

}  // namespace

int EncodeKey(const Item& v, uint8_t* out, uint16_t n, uint8_t pad) {
  std::memset(out, pad, n);
  if (v.type & TY_STRING) {
    const uint32_t length = v.StringLength();
    const uint32_t take = length < n ? length : n;
    if (take) std::memcpy(out, StringBytes(v), take);
    return static_cast<int>(take);
  }
  uint8_t bytes[8];
  if (v.type == TY_INTEGER || v.type == TY_DOUBLE || v.type == TY_DATE) {
    EncodeDouble(v.type == TY_DOUBLE ? v.v.d : static_cast<double>(v.v.i), bytes);
    std::memcpy(out, bytes, n < 8 ? n : 8);
    return n;
  }
  if (v.type == TY_LOGICAL) {
    out[0] = v.v.i ? 'T' : 'F';
    return n;
  }
  return -1;
}

uint16_t KeyLengthOf(const Item& v) {
  if (v.type & TY_STRING) {
    const uint32_t length = v.StringLength();
    return static_cast<uint16_t>(length > kMaxKeyLength ? kMaxKeyLength : length);
  }
  if (v.type == TY_INTEGER || v.type == TY_DOUBLE || v.type == TY_DATE) return 8;
  if (v.type == TY_LOGICAL) return 1;
  return 0;
}

int CompareKeys(uint8_t pad, const uint8_t* a, const uint8_t* b, size_t n) {
  if (pad == ' ')
    return CollateCompare(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b), n, n);
  const int c = std::memcmp(a, b, n);
  return c < 0 ? -1 : c > 0;
}

}  // namespace xrt
