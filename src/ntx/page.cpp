// The NTX file format: the header page and the key pages.
//
// An index file is a B-tree of 1024-byte pages addressed by their byte
// offset; offset 0 (the header) doubles as "no page". Little-endian.
//
// Header page, offset 0:
//   offset  size  meaning
//   0       2     flags: 2 and 4 always set; 1 condition, descending or
//                 restricted build; 8 restricted build; 0x10 lock byte at
//                 0xFFFFFFFF; 0x20 lock byte at 2051
//   2       2     update counter (1 after creation and exclusive flushes,
//                 + 1 for every shared update)
//   4       4     root page
//   8       4     first free page, 0 when none
//   12      2     entry size = key length + 8
//   14      2     key length, 1 to 256
//   16      2     key decimals
//   18      2     max keys per page (even)
//   20      2     half = max keys / 2
//   22      256   key expression, NUL-padded (no NUL when 256 long)
//   278     2     unique (low byte)
//   280     2     descending (low byte)
//   282     256   condition, NUL-padded; empty: every record
//   538     10    order name, NUL-padded
//   548     476   zero
//
// Key page:
//   offset              size                         meaning
//   0                   2                            count of keys
//   2                   2 x (max keys + 1)           offset table: page offset of
//                                                    the slot at position 0 ... max keys
//   4 + 2 x max keys    (max keys + 1) x entry size  entry slots
//
// Entry (entry size bytes): child page (u32; keys before this one, 0 none),
// record number (u32), key. Positions 0 ... count - 1 are keys in order; the
// slot at position count carries only the child after the last key. Keys
// move by permuting the offset table, never their bytes.
//
// A free page keeps the next free page in the child field of the slot at
// position 0.
#include "ntx/internal.h"

namespace xrt {

uint16_t HalfFor(uint16_t keyLength) { return static_cast<uint16_t>((1020 / (keyLength + 10) - 1) / 2); }

namespace {

std::string BoundedText(const uint8_t* p, size_t max) {
  size_t n = 0;
  while (n < max && p[n]) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

void PutText(uint8_t* p, const std::string& s, size_t max) {
  std::memset(p, 0, max);
  std::memcpy(p, s.data(), s.size() < max ? s.size() : max);
}

// The page layout fits: offset table and slots inside 1024 bytes.
bool LayoutFits(uint32_t maxKeys, uint32_t entrySize) {
  return 4 + 2 * maxKeys + (maxKeys + 1) * entrySize <= kPageSize;
}

}  // namespace

bool DecodeHeader(const uint8_t* h, NtxHeaderFields& f) {
  f.flags = Get16(h);
  f.counter = Get16(h + 2);
  f.root = Get32(h + 4);
  f.freeList = Get32(h + 8);
  f.entrySize = Get16(h + 12);
  f.keyLength = Get16(h + 14);
  f.decimals = Get16(h + 16);
  f.maxKeys = Get16(h + 18);
  f.half = Get16(h + 20);
  f.keyText = BoundedText(h + 22, 256);
  f.unique = h[278] != 0;
  f.descending = h[280] != 0;
  f.conditionText = BoundedText(h + 282, 256);
  f.orderName = BoundedText(h + 538, 10);
  if (!(f.flags & 6)) return false;
  if (f.keyLength < 1 || f.keyLength > kMaxKeyLength || f.entrySize != f.keyLength + 8) return false;
  if (f.maxKeys < 2 || f.maxKeys % 2 || f.half != f.maxKeys / 2 || !LayoutFits(f.maxKeys, f.entrySize)) return false;
  if (f.decimals > 254) return false;
  if (f.root < kPageSize || f.root % kPageSize || f.freeList % kPageSize) return false;
  return true;
}

void EncodeHeader(const NtxHeaderFields& f, uint8_t* h) {
  std::memset(h, 0, kPageSize);
  Put16(h, f.flags);
  Put16(h + 2, f.counter);
  Put32(h + 4, f.root);
  Put32(h + 8, f.freeList);
  Put16(h + 12, f.entrySize);
  Put16(h + 14, f.keyLength);
  Put16(h + 16, f.decimals);
  Put16(h + 18, f.maxKeys);
  Put16(h + 20, f.half);
  PutText(h + 22, f.keyText, 256);
  Put16(h + 278, f.unique ? 1 : 0);
  Put16(h + 280, f.descending ? 1 : 0);
  PutText(h + 282, f.conditionText, 256);
  PutText(h + 538, f.orderName, 10);
}

void InitPage(uint8_t* p, const PageShape& s) {
  std::memset(p, 0, kPageSize);
  const uint32_t base = 4u + 2u * s.maxKeys;
  for (unsigned i = 0; i <= s.maxKeys; ++i) Put16(p + 2 + 2 * i, base + i * s.entrySize);
}

void OpenGap(uint8_t* p, unsigned i) {
  const unsigned count = PageCount(p);
  const uint16_t freeElement = Get16(p + 2 + 2 * (count + 1));
  std::memmove(p + 2 + 2 * (i + 1), p + 2 + 2 * i, 2 * (count + 1 - i));
  Put16(p + 2 + 2 * i, freeElement);
  Put16(p, count + 1);
}

void ClosePosition(uint8_t* p, unsigned i) {
  const unsigned count = PageCount(p);
  const uint16_t freed = Get16(p + 2 + 2 * i);
  std::memmove(p + 2 + 2 * i, p + 2 + 2 * (i + 1), 2 * (count - i));
  Put16(p + 2 + 2 * count, freed);
  Put16(p, count - 1);
}

bool CheckPage(const uint8_t* p, const PageShape& s) {
  if (PageCount(p) > s.maxKeys) return false;
  const uint32_t low = 4u + 2u * s.maxKeys;
  for (unsigned i = 0; i <= s.maxKeys; ++i) {
    const uint32_t o = Get16(p + 2 + 2 * i);
    if (o < low || o + s.entrySize > kPageSize) return false;
  }
  return true;
}

}  // namespace xrt
