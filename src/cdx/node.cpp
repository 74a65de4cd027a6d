// The compound file's blocks: tag headers with their expression blocks and
// interior nodes. Leaves are in leaf.cpp.
//
// File layout (512-byte blocks):
//   offset  size  content
//   0       512   header of the tag directory (free-list head at 4)
//   512     512   expression block of the directory (zero)
//   1024    512   root node of the directory
//   1536 …        tag headers (header + expression block, 1024 bytes) and
//                 nodes in the order they were written, and free nodes
//
// Tag header (little-endian):
//   offset  size  meaning
//   0       4     offset of the root node
//   4       4     directory header only: first free node, 0 when none
//   8       4     zero
//   12      2     key length (10 in the directory, 1-240 in tags)
//   14      1     options: 0x01 unique, 0x04 custom, 0x08 has a condition,
//                 0x20 always, 0x40 a tag of a compound file, 0x80 directory
//   15      487   zero
//   502     2     1: navigated in descending order
//   504     2     condition offset in the expression block (key length + 1)
//   506     2     condition length + 1 (1 without a condition)
//   508     2     key expression offset (0)
//   510     2     key expression length + 1
//   512     512   expression block: key text NUL, condition text NUL, zeros
//
// Node prefix (little-endian):
//   0       2     attributes: 1 root, 2 leaf
//   2       2     number of keys
//   4       4     left sibling, -1 none (free node: next free node)
//   8       4     right sibling, -1 none
// Interior node entries from offset 12, each key length + 8 bytes:
//   key bytes, record number (4, big-endian), child offset (4, big-endian).
//   An entry carries the greatest (key, record) of its child's subtree.
#include <cstring>

#include "cdx/internal.h"

namespace xrt {

bool DecodeTagHeader(const uint8_t* b, TagHeader& out) {
  out.root = GetU32(b);
  out.freeList = GetU32(b + 4);
  out.keyLength = GetU16(b + 12);
  out.options = b[14];
  out.descending = GetU16(b + 502) != 0;
  const uint16_t condOffset = GetU16(b + 504), condLength = GetU16(b + 506);
  const uint16_t keyOffset = GetU16(b + 508), keyLength = GetU16(b + 510);
  if (out.keyLength == 0 || out.keyLength > kMaxKeyLength) return false;
  if (out.root % kNodeSize || out.root == 0) return false;
  const uint8_t* x = b + kNodeSize;
  if (keyLength == 0 || keyOffset + keyLength > kNodeSize) return false;
  if (x[keyOffset + keyLength - 1] != 0) return false;
  out.keyText.assign(reinterpret_cast<const char*>(x + keyOffset), keyLength - 1);
  out.conditionText.clear();
  if (condLength > 1) {
    if (condOffset + condLength > kNodeSize || x[condOffset + condLength - 1] != 0) return false;
    out.conditionText.assign(reinterpret_cast<const char*>(x + condOffset), condLength - 1);
  }
  // Texts hold no NUL inside.
  if (out.keyText.find('\0') != std::string::npos || out.conditionText.find('\0') != std::string::npos)
    return false;
  return true;
}

bool EncodeTagHeader(const TagHeader& in, uint8_t* b) {
  const size_t kl = in.keyText.size(), cl = in.conditionText.size();
  if (kl + 1 + cl + 1 > kNodeSize) return false;
  std::memset(b, 0, 2 * kNodeSize);
  PutU32(b, in.root);
  PutU32(b + 4, in.freeList);
  PutU16(b + 12, in.keyLength);
  b[14] = in.options;
  PutU16(b + 502, in.descending ? 1 : 0);
  PutU16(b + 504, static_cast<uint32_t>(kl + 1));
  PutU16(b + 506, static_cast<uint32_t>(cl + 1));
  PutU16(b + 508, 0);
  PutU16(b + 510, static_cast<uint32_t>(kl + 1));
  uint8_t* x = b + kNodeSize;
  std::memcpy(x, in.keyText.data(), kl);
  std::memcpy(x + kl + 1, in.conditionText.data(), cl);
  return true;
}

bool DecodeInterior(const uint8_t* node, uint16_t keyLength, InteriorImage& out) {
  out.attributes = GetU16(node);
  const uint16_t count = GetU16(node + 2);
  out.left = GetU32(node + 4);
  out.right = GetU32(node + 8);
  if (out.attributes & ~kAttrRoot) return false;
  if (count == 0 || count > InteriorCapacity(keyLength)) return false;
  out.entries.resize(count);
  const uint8_t* p = node + kInteriorHeader;
  for (uint16_t i = 0; i < count; ++i, p += keyLength + 8) {
    InteriorEntry& e = out.entries[i];
    e.key.assign(p, p + keyLength);
    e.record = GetBE32(p + keyLength);
    e.child = GetBE32(p + keyLength + 4);
    if (e.child == 0 || e.child % kNodeSize) return false;
  }
  return true;
}

bool EncodeInterior(const InteriorImage& in, uint16_t keyLength, uint8_t* node) {
  if (in.entries.size() > InteriorCapacity(keyLength)) return false;
  std::memset(node, 0, kNodeSize);
  PutU16(node, in.attributes);
  PutU16(node + 2, static_cast<uint32_t>(in.entries.size()));
  PutU32(node + 4, in.left);
  PutU32(node + 8, in.right);
  uint8_t* p = node + kInteriorHeader;
  for (const InteriorEntry& e : in.entries) {
    std::memcpy(p, e.key.data(), keyLength);
    PutBE32(p + keyLength, e.record);
    PutBE32(p + keyLength + 4, e.child);
    p += keyLength + 8;
  }
  return true;
}

}  // namespace xrt
