// Compressed leaves.
//
// Leaf node (little-endian):
//   offset  size   meaning
//   0       2      attributes: 2 leaf, 3 root leaf
//   2       2      number of keys
//   4       4      left sibling, -1 none
//   8       4      right sibling, -1 none
//   12      2      free space in bytes (488 when empty)
//   14      4      record-number mask (R one-bits)
//   18      1      duplicate-count mask (D one-bits)
//   19      1      trailing-count mask (T one-bits)
//   20      1      R, record-number bits
//   21      1      D, duplicate-count bits
//   22      1      T, trailing-count bits
//   23      1      E, entry bytes = (R + D + T) / 8
//   24      E * n  entries: little-endian bit fields, record number in bits
//                  0..R-1, duplicate count d next, trailing count t last
//   …              free space
//   … 512          stored key bytes, key 0's ending at 512, each next key's
//                  ending where the previous one's begin
//
// Key i is key i-1's first d bytes, then its key length - d - t stored
// bytes, then t pad bytes. Rules the encoder keeps:
//  1. The first key of a leaf has d = 0.
//  2. d is the common prefix with the previous key and t the run of
//     trailing pad bytes, each as long as its mask allows (d limited to
//     key length - t), so a leaf is always as small as its widths let it be.
//  3. Free space = 488 - E * n - stored bytes.
#include <cstring>

#include "cdx/internal.h"

namespace xrt {

unsigned BitsOf(uint32_t v) {
  unsigned n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

namespace {

LeafWidths FromBits(unsigned r, unsigned dt) {
  LeafWidths w;
  w.r = static_cast<uint8_t>(r);
  w.d = w.t = static_cast<uint8_t>(dt);
  w.e = static_cast<uint8_t>((r + 2 * dt) / 8);
  return w;
}

struct Counts {
  uint32_t d, t;
};

Counts CountsOf(const uint8_t* previous, const uint8_t* key, uint16_t n, uint8_t pad, const LeafWidths& w) {
  uint32_t t = 0;
  while (t < n && key[n - 1 - t] == pad) ++t;
  if (t > w.TrailMask()) t = w.TrailMask();
  uint32_t d = 0;
  if (previous) {
    const uint32_t limit = n - t;
    while (d < limit && previous[d] == key[d]) ++d;
  }
  if (d > w.DupMask()) d = w.DupMask();
  return {d, t};
}

}  // namespace

LeafWidths BuildWidths(uint16_t keyLength, uint32_t records) {
  const unsigned dt = BitsOf(keyLength);
  unsigned r = BitsOf(records);
  if (r < 12) r = 12;
  while ((r + 2 * dt) % 8) ++r;
  return FromBits(r, dt);
}

LeafWidths WidenFor(LeafWidths w, uint32_t record) {
  while (w.r < 32 && record > w.RecordMask()) {
    w.r = static_cast<uint8_t>(w.r + 8 > 32 ? 32 : w.r + 8);
    w.e = static_cast<uint8_t>((w.r + w.d + w.t + 7) / 8);
  }
  // R grows to 32 at most; the entry keeps a whole number of bytes.
  if ((w.r + w.d + w.t) % 8) w.r = static_cast<uint8_t>(w.e * 8 - w.d - w.t);
  return w;
}

uint32_t CompressedSize(const uint8_t* previous, const uint8_t* key, uint16_t n, uint8_t pad, const LeafWidths& w) {
  const Counts c = CountsOf(previous, key, n, pad, w);
  return n - c.d - c.t + w.e;
}

void EmptyLeaf(uint8_t* node, uint16_t attributes, const LeafWidths& w) {
  std::memset(node, 0, kNodeSize);
  PutU16(node, attributes);
  PutU32(node + 4, kNoNode);
  PutU32(node + 8, kNoNode);
  PutU16(node + 12, kLeafRoom);
  PutU32(node + 14, w.RecordMask());
  node[18] = w.DupMask();
  node[19] = w.TrailMask();
  node[20] = w.r;
  node[21] = w.d;
  node[22] = w.t;
  node[23] = w.e;
}

bool DecodeLeaf(const uint8_t* node, uint16_t n, uint8_t pad, LeafImage& out) {
  out.attributes = GetU16(node);
  out.count = GetU16(node + 2);
  out.left = GetU32(node + 4);
  out.right = GetU32(node + 8);
  const uint16_t free = GetU16(node + 12);
  LeafWidths& w = out.widths;
  w.r = node[20];
  w.d = node[21];
  w.t = node[22];
  w.e = node[23];
  if (!(out.attributes & kAttrLeaf) || (out.attributes & ~(kAttrLeaf | kAttrRoot))) return false;
  if (w.r == 0 || w.r > 32 || w.d > 8 || w.t > 8 || w.e == 0 || w.e > 8 || unsigned{w.r} + w.d + w.t != 8u * w.e)
    return false;
  if (GetU32(node + 14) != w.RecordMask() || node[18] != w.DupMask() || node[19] != w.TrailMask()) return false;
  const uint32_t table = uint32_t{w.e} * out.count;
  if (table > kLeafRoom) return false;
  out.keys.resize(size_t{out.count} * n);
  out.records.resize(out.count);
  uint32_t end = kNodeSize;  // stored bytes of the next key end here
  const uint8_t* entry = node + kLeafHeader;
  const uint8_t* previous = nullptr;
  for (uint16_t i = 0; i < out.count; ++i, entry += w.e) {
    uint64_t bits = 0;
    for (unsigned b = 0; b < w.e; ++b) bits |= uint64_t{entry[b]} << (8 * b);
    const uint32_t record = static_cast<uint32_t>(bits & w.RecordMask());
    const uint32_t d = static_cast<uint32_t>((bits >> w.r) & w.DupMask());
    const uint32_t t = static_cast<uint32_t>((bits >> (w.r + w.d)) & w.TrailMask());
    if (d + t > n || (i == 0 && d != 0)) return false;
    const uint32_t stored = n - d - t;
    if (end < stored || end - stored < kLeafHeader + table) return false;
    end -= stored;
    uint8_t* key = out.keys.data() + size_t{i} * n;
    if (d) std::memcpy(key, previous, d);
    std::memcpy(key + d, node + end, stored);
    std::memset(key + d + stored, pad, t);
    out.records[i] = record;
    previous = key;
  }
  return free == end - kLeafHeader - table;
}

bool EncodeLeaf(const LeafImage& leaf, uint16_t from, uint16_t to, uint16_t n, uint8_t pad, uint8_t* node) {
  const LeafWidths& w = leaf.widths;
  EmptyLeaf(node, leaf.attributes, w);
  PutU32(node + 4, leaf.left);
  PutU32(node + 8, leaf.right);
  const uint32_t count = to - from;
  const uint32_t table = uint32_t{w.e} * count;
  if (table > kLeafRoom) return false;
  uint32_t end = kNodeSize;
  uint8_t* entry = node + kLeafHeader;
  const uint8_t* previous = nullptr;
  for (uint16_t i = from; i < to; ++i, entry += w.e) {
    const uint8_t* key = leaf.Key(i, n);
    const uint32_t record = leaf.records[i];
    if (record > w.RecordMask()) return false;
    const Counts c = CountsOf(previous, key, n, pad, w);
    const uint32_t stored = n - c.d - c.t;
    if (end < stored || end - stored < kLeafHeader + table) return false;
    end -= stored;
    std::memcpy(node + end, key + c.d, stored);
    const uint64_t bits = uint64_t{record} | uint64_t{c.d} << w.r | uint64_t{c.t} << (w.r + w.d);
    for (unsigned b = 0; b < w.e; ++b) entry[b] = static_cast<uint8_t>(bits >> (8 * b));
    previous = key;
  }
  PutU16(node + 2, count);
  PutU16(node + 12, end - kLeafHeader - table);
  return true;
}

}  // namespace xrt
