// DBT memo files: measuring, reading and writing memo text.
//
// DBT file: 512-byte blocks numbered from 0; block b starts at b * 512.
//   block 0, bytes 0-3    next free block number (u32, little-endian)
//   block 0, bytes 4-511  zero
//   block b >= 1          memo text from the block's first byte, ended by
//                         one 0x1A byte; the text runs on into the
//                         following blocks
// A record's memo field holds the first block number as right-aligned
// decimal digits; blanks (block 0) mean no memo.
//
// The end mark is written twice: the second byte lies where filler would go
// anyway, and some readers end a memo only at a doubled mark.
//
// Placement: text of at most 510 bytes replacing a memo that already has a
// block is written over that block; anything else goes to the end of the
// file, after filler up to the next block boundary.
#include "dbf/internal.h"
#include "core/memory.h"

namespace xrt {

namespace {

constexpr uint32_t kBlock = 512;
constexpr uint8_t kEnd = 0x1A;

uint16_t CorruptMemo(DbfArea* d) { return DbfRaise(d, kGenCorrupt, 1012, 0, 0, d->fileName); }

}  // namespace

bool MemoWriteHeader(FileHandle f) {
  uint8_t block[kBlock] = {};
  block[0] = 1;
  return FileWriteAt(f, 0, block, kBlock);
}

uint16_t MemoLength(DbfArea* d, uint32_t block, int32_t* out) {
  if (d->flex) return FptLength(d, block, out);
  *out = 0;
  const uint64_t size = FileSizeOf(d->memoFile);
  const uint64_t start = uint64_t{block} * kBlock;
  if (start >= size) return CorruptMemo(d);
  uint8_t chunk[kBlock];
  uint64_t at = start;
  while (at < size) {
    uint32_t got = 0;
    (void)FileReadAt(d->memoFile, at, chunk, kBlock, &got);
    if (got == 0) break;
    if (const void* end = std::memchr(chunk, kEnd, got)) {
      at += static_cast<const uint8_t*>(end) - chunk;
      break;
    }
    at += got;
  }
  const uint64_t length = at - start;
  // Text longer than a string may be cannot be read: a string overflow.
  if (length > kMaxStringLength) return DbfRaise(d, kGenStringOverflow, 1012, 0, 0, d->fileName);
  *out = static_cast<int32_t>(length);
  return 0;
}

uint16_t MemoRead(DbfArea* d, uint32_t block, char* out, uint32_t length) {
  if (d->flex) return FptRead(d, block, out, length);
  uint32_t got = 0;
  (void)FileReadAt(d->memoFile, uint64_t{block} * kBlock, out, length, &got);
  return 0;
}

uint16_t MemoWrite(DbfArea* d, uint32_t oldBlock, const char* text, uint32_t length, uint32_t* newBlock) {
  if (d->flex) return FptWrite(d, oldBlock, text, length, newBlock);
  const FileHandle f = d->memoFile;
  const bool inPlace = oldBlock != 0 && length <= kBlock - 2;
  if (d->shared) TakeAppendLock(f);
  bool ok = true;
  uint32_t block = oldBlock;
  uint64_t at = uint64_t{oldBlock} * kBlock;
  if (!inPlace) {
    const uint64_t size = FileSizeOf(f);
    const uint32_t filler = kBlock - static_cast<uint32_t>(size % kBlock);
    uint8_t pad[kBlock] = {};
    pad[0] = kEnd;
    ok = FileWriteAt(f, size, pad, filler);
    block = static_cast<uint32_t>(size / kBlock) + 1;
    at = uint64_t{block} * kBlock;
  }
  ok = ok && FileWriteAt(f, at, text, length);
  const uint8_t marks[2] = {kEnd, kEnd};
  ok = ok && FileWriteAt(f, at + length, marks, 2);
  if (ok && !inPlace) {
    const uint64_t end = at + length + 1;
    const uint32_t next = static_cast<uint32_t>(end / kBlock) + 1;
    uint8_t head[4] = {static_cast<uint8_t>(next), static_cast<uint8_t>(next >> 8), static_cast<uint8_t>(next >> 16),
                       static_cast<uint8_t>(next >> 24)};
    ok = FileWriteAt(f, 0, head, 4);
  }
  if (d->shared) ReleaseAppendLock(f);
  if (!ok) return DbfRaise(d, kGenWrite, 1011, 0, FileErrorCode(), d->fileName);
  d->memoDirty = 1;
  *newBlock = block;
  return 0;
}

}  // namespace xrt
