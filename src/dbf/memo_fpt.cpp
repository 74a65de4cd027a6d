// FPT memo files of the FXDBF family.
//
// FPT file (numbers big-endian):
//   offset  size  meaning
//   0       4     next free block number
//   4       4     block size in bytes (the low 16 bits are used)
//   8       504   zero
//   512     9     "FlexFile3" in a new file, then zero up to 1024
// Blocks of the block size are numbered from 0 at offset 0. A memo starts at
// a block boundary with an 8-byte header, {type: 4 bytes, 1 for text;
// length: 4 bytes}, followed by its bytes; it takes ceil((length + 8) /
// block size) consecutive blocks. New memos go to the next free block; a
// memo is rewritten in place only when it fits in the blocks it had.
//
// Checks on input: a block size of 0, a memo header beyond the end of the
// file, a length that runs past the end of the file, or a next free block
// inside the file header are damage (genCode 32), never a huge allocation
// or a write over the header.
#include "dbf/internal.h"

namespace xrt {

namespace {

constexpr uint32_t kDefaultBlockSize = 64;
constexpr uint32_t kPiece = 8192;
constexpr uint32_t kTextType = 1;

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
void PutBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

uint16_t CorruptMemo(DbfArea* d) { return DbfRaise(d, kGenCorrupt, 1012, 0, 0, d->fileName); }

uint16_t WriteError(DbfArea* d) { return DbfRaise(d, kGenWrite, 1011, 0, FileErrorCode(), d->fileName); }

// Reads the memo header at `block`; false when it is not all there.
bool ReadMemoHeader(DbfArea* d, uint32_t block, uint32_t* type, uint32_t* length) {
  uint8_t h[8];
  if (!FileReadAt(d->memoFile, uint64_t{block} * d->blockSize, h, 8)) return false;
  *type = Be32(h);
  *length = Be32(h + 4);
  return true;
}

uint32_t BlocksFor(uint64_t length, uint32_t blockSize) {
  return static_cast<uint32_t>((length + 8 + blockSize - 1) / blockSize);
}

}  // namespace

bool FptCreateHeader(DbfArea* d, FileHandle f) {
  uint8_t h[1024] = {};
  const uint32_t size = kDefaultBlockSize;
  PutBe32(h, size > 1024 ? 1 : 1024 / size);
  PutBe32(h + 4, size);
  std::memcpy(h + 512, "FlexFile3", 9);
  d->blockSize = size;
  return FileWriteAt(f, 0, h, sizeof h);
}

bool FptZapHeader(DbfArea* d) {
  uint8_t h[512] = {};
  PutBe32(h, d->blockSize > 512 ? 1 : 512 / d->blockSize);
  PutBe32(h + 4, d->blockSize);
  return FileWriteAt(d->memoFile, 0, h, sizeof h);
}

bool FptReadHeader(DbfArea* d) {
  uint8_t h[8];
  if (!FileReadAt(d->memoFile, 0, h, 8)) return false;
  d->blockSize = Be32(h + 4) & 0xFFFF;
  return d->blockSize != 0;
}

uint16_t FptLength(DbfArea* d, uint32_t block, int32_t* out) {
  *out = 0;
  uint32_t type = 0, length = 0;
  const uint64_t start = uint64_t{block} * d->blockSize;
  const uint64_t size = FileSizeOf(d->memoFile);
  if (start >= size) return CorruptMemo(d);
  if (!ReadMemoHeader(d, block, &type, &length)) return 0;
  if (type != kTextType) {
    *out = 1;
    return 0;
  }
  if (start + 8 + length > size) return CorruptMemo(d);
  // Stored text longer than a string may be cannot be read: a string overflow.
  if (length > kMaxStringLength) return DbfRaise(d, kGenStringOverflow, 1012, 0, 0, d->fileName);
  *out = static_cast<int32_t>(length);
  return 0;
}

uint16_t FptRead(DbfArea* d, uint32_t block, char* out, uint32_t length) {
  uint32_t type = 0, stored = 0;
  if (!ReadMemoHeader(d, block, &type, &stored)) return 0;
  uint32_t n = stored < length ? stored : length;
  uint64_t at = uint64_t{block} * d->blockSize + 8;
  while (n) {
    const uint32_t piece = n < kPiece ? n : kPiece;
    uint32_t got = 0;
    (void)FileReadAt(d->memoFile, at, out, piece, &got);
    if (got < piece) break;
    at += piece;
    out += piece;
    n -= piece;
  }
  return 0;
}

uint16_t FptWrite(DbfArea* d, uint32_t oldBlock, const char* text, uint32_t length, uint32_t* newBlock) {
  const FileHandle f = d->memoFile;
  const uint32_t size = d->blockSize;
  if (d->shared) {
    uint16_t status = 0;
    if (!TakeAppendLockTimeout(f, &status)) return status;
  }
  const uint32_t needed = BlocksFor(length, size);
  uint32_t block = 0;
  uint32_t type = 0, oldLength = 0;
  if (oldBlock && ReadMemoHeader(d, oldBlock, &type, &oldLength) && BlocksFor(oldLength, size) >= needed) {
    block = oldBlock;
  }
  bool ok = true, damaged = false;
  if (!block) {
    uint8_t h[4];
    ok = FileReadAt(f, 0, h, 4);
    block = Be32(h);
    // The memo must lie after the 512-byte file header and inside 32-bit offsets.
    const uint64_t end = (uint64_t{block} + needed) * size;
    damaged = ok && (uint64_t{block} * size < 512 || end > 0xFFFFFFFFu);
    if (ok && !damaged) {
      PutBe32(h, block + needed);
      ok = FileWriteAt(f, 0, h, 4);
    }
  }
  if (ok && !damaged) {
    uint8_t h[8];
    PutBe32(h, kTextType);
    PutBe32(h + 4, length);
    uint64_t at = uint64_t{block} * size;
    ok = FileWriteAt(f, at, h, 8);
    at += 8;
    for (uint32_t done = 0; ok && done < length;) {
      const uint32_t piece = length - done < kPiece ? length - done : kPiece;
      ok = FileWriteAt(f, at, text + done, piece);
      at += piece;
      done += piece;
    }
  }
  if (d->shared) ReleaseAppendLock(f);
  if (damaged) return CorruptMemo(d);
  if (!ok) return WriteError(d);
  d->memoDirty = 1;
  *newBlock = block;
  return 0;
}

}  // namespace xrt
