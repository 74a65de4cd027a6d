// Record access of the DBF driver: reading and writing the record buffer,
// navigation, append, delete and recall, record locks and relation moves.
#include <algorithm>
#include <cstdlib>

#include "dbf/internal.h"
#include "rdd/generic.h"
#include "core/memory.h"
#include "core/sets.h"
#include "core/stack.h"

namespace xrt {

namespace {

constexpr uint32_t kWindowSize = 64 * 1024;
// A quarter of this, 65536 bytes, is the longest record BufferAppended will hold; longer ones go
// straight to the file.
constexpr uint32_t kAppendBufferBytes = 256 * 1024;
constexpr uint32_t kBlockSize = 4096;
constexpr uint32_t kBlockSlots = 4096;  // 16 MiB, touched only as blocks are read

// The cached block `b`, read on a miss; null when it cannot be cached (the
// file's last, partial block, or a read error).
const uint8_t* CachedBlock(DbfArea* d, uint64_t b) {
  if (!d->blocks) {
    // Outside the cage: the blocks are not values, and pages the process
    // never touches cost nothing.
    d->blockTags = static_cast<uint64_t*>(std::calloc(kBlockSlots, sizeof(uint64_t)));
    d->blocks = d->blockTags ? static_cast<uint8_t*>(std::malloc(size_t{kBlockSlots} * kBlockSize)) : nullptr;
    // Either both arrays exist or neither does, which is why the rest of the code can test
    // d->blocks alone before it touches blockTags.
    if (!d->blocks) {
      std::free(d->blockTags);
      d->blockTags = nullptr;
      return nullptr;
    }
  }
  // Each block has one possible slot, so blocks 5 and 4101 both map to slot 5 and push each other
  // out.
  const uint32_t slot = static_cast<uint32_t>(b % kBlockSlots);
  // The generation fills the high half and the block number plus one the low half: block 0 in
  // generation 3 gives 0x300000001. The plus one keeps the tag of block 0 apart from the zero that
  // marks an empty slot.
  const uint64_t tag = uint64_t{d->blockGeneration} << 32 | (b + 1);
  uint8_t* bytes = d->blocks + size_t{slot} * kBlockSize;
  if (d->blockTags[slot] == tag) return bytes;
  // The tag goes before the read, because a failed or short read may leave the slot with a mix of
  // old and new bytes. It is set again only once the whole block has arrived.
  d->blockTags[slot] = 0;
  if (!FileReadAt(d->tableFile, b * kBlockSize, bytes, kBlockSize)) return nullptr;
  d->blockTags[slot] = tag;
  return bytes;
}

// Asks for the cached bytes at `at` ahead of the read that a move is
// likely to be followed by (a seek, then the fields).
void PrefetchBlock(const DbfArea* d, uint64_t at) {
  const uint64_t b = at / kBlockSize;
  const uint32_t slot = static_cast<uint32_t>(b % kBlockSlots);
  // Needs d->blocks to be allocated, which the caller checks. On a tag mismatch nothing is
  // fetched, since the slot holds another block or stale bytes.
  if (d->blockTags[slot] == (uint64_t{d->blockGeneration} << 32 | (b + 1)))
    __builtin_prefetch(d->blocks + size_t{slot} * kBlockSize + at % kBlockSize);
}

// Copies [at, at + n) of the file into out through the block cache; false
// when a block it needs cannot be cached.
bool ReadThroughBlocks(DbfArea* d, uint64_t at, uint8_t* out, uint32_t n) {
  // On failure out may already be partly filled; ReadRecord then reads the whole record again
  // straight from the file.
  while (n) {
    const uint8_t* block = CachedBlock(d, at / kBlockSize);
    if (!block) return false;
    const uint32_t from = static_cast<uint32_t>(at % kBlockSize);
    // A record may straddle blocks: with at = 4090 and n = 20, the first round copies 6 bytes and
    // the second takes 14 from the start of the next block.
    const uint32_t piece = std::min(n, kBlockSize - from);
    std::memcpy(out, block + from, piece);
    out += piece;
    at += piece;
    n -= piece;
  }
  return true;
}

// Records are numbered from 1, so n must not be 0. With a header of 97 bytes and records of 20,
// record 3 starts at 97 + 2 * 20 = 137. The product is taken in 64 bits so that large tables do
// not wrap.
uint64_t RecordOffset(const DbfArea* d, uint32_t n) {
  return uint64_t{d->headerLength} + uint64_t{n - 1} * d->recordLength;
}

// The deletion mark in byte 0 is blanked too, so the blank record counts as not deleted.
void BlankBuffer(DbfArea* d) { std::memset(d->recordBuffer, ' ', d->recordLength); }

}  // namespace

// Seeks to the end of the file, so the file position moves. A failed seek gives 0, which callers
// cannot tell from an empty file.
uint64_t FileSizeOf(FileHandle f) {
  const uint32_t size = FileSeek(f, 0, 2);
  return size == kFileFailed32 ? 0 : size;
}

// True only when all n bytes arrive. A caller that can use a short read passes got, which holds
// the count actually read and stays 0 when the seek or the read fails.
bool FileReadAt(FileHandle f, uint64_t offset, void* bytes, uint32_t n, uint32_t* got) {
  if (got) *got = 0;
  if (FileSeek(f, static_cast<int64_t>(offset), 0) == kFileFailed32) return false;
  const uint32_t r = FileRead32(f, bytes, n);
  if (r == kFileFailed32) return false;
  if (got) *got = r;
  return r == n;
}

// A short write counts as a failure, though part of the bytes may then be in the file; callers in
// this driver drop their caches for that reason.
bool FileWriteAt(FileHandle f, uint64_t offset, const void* bytes, uint32_t n) {
  if (FileSeek(f, static_cast<int64_t>(offset), 0) == kFileFailed32) return false;
  return FileWrite32(f, bytes, n) == n;
}

// Returns the status AreaError gives, which callers pass on as their own result. AppendInChange
// also reads it as an answer: 1 means try again.
uint16_t DbfRaise(DbfArea* d, uint16_t genCode, uint16_t subCode, uint16_t flags, uint16_t osCode,
                  const char* filename, uint16_t tries) {
  ErrorInfo info;
  info.genCode = genCode;
  info.subCode = subCode;
  info.flags = flags;
  info.osCode = osCode;
  info.filename = filename;
  info.tries = tries;
  return AreaError(&d->base, info);
}

// Events are numbered from 1 and an unset one succeeds at once. Those fired here are 3 after an
// append, 4 after a changed record is saved, 5 after a delete, 6 after a read, 7 after a write and
// 8 after a move. A nonzero result becomes the status of the operation, although its work is
// already done.
uint16_t FireEvent(DbfArea* d, int n) {
  if (!d->events[n - 1]) return 0;
  Item block = *d->events[n - 1];
  return EvalNoArgs(block);
}

// Invalidates the window and the block cache but keeps their memory. Raising the generation makes
// every block tag stale at once, without a walk over 4096 slots for each move in a shared table.
void DropWindow(DbfArea* d) {
  d->windowLength = 0;
  if (++d->blockGeneration == 0) {  // tags of an old generation could match again
    if (d->blockTags) std::memset(d->blockTags, 0, size_t{kBlockSlots} * sizeof(uint64_t));
    d->blockGeneration = 1;
  }
}

// The block arrays come from the C heap and the window does not, hence the two ways of freeing.
// With window null, ReadRecord bypasses both caches and reads the file directly.
void FreeReadCaches(DbfArea* d) {
  MemFree(d->window);
  d->window = nullptr;
  std::free(d->blocks);
  d->blocks = nullptr;
  std::free(d->blockTags);
  d->blockTags = nullptr;
  d->windowLength = 0;
}

// Brings the caches in line with bytes just written to the file; call it after each successful
// table write, or later reads may return the old contents.
void CoverWrite(DbfArea* d, uint64_t at, const uint8_t* bytes, uint32_t n) {
  if (d->windowLength && at < uint64_t{d->windowStart} + d->windowLength && at + n > d->windowStart) {
    // A write wholly inside the window is patched in. One that only overlaps an edge drops
    // everything, and the loop below then finds no matching tags.
    if (at >= d->windowStart && at + n <= uint64_t{d->windowStart} + d->windowLength)
      std::memcpy(d->window + (at - d->windowStart), bytes, n);
    else
      DropWindow(d);
  }
  if (!d->blocks) return;
  // Visits each block the write touches. For at = 8190 and n = 10, block 1 gets 2 bytes at its
  // offset 4094 and block 2 gets the other 8 at its start.
  for (uint64_t b = at / kBlockSize; b * kBlockSize < at + n; ++b) {
    const uint32_t slot = static_cast<uint32_t>(b % kBlockSlots);
    // An uncached block needs no patch, as its next read takes the new bytes from the file.
    if (d->blockTags[slot] != (uint64_t{d->blockGeneration} << 32 | (b + 1))) continue;
    const uint64_t from = std::max(at, b * kBlockSize), to = std::min(at + n, (b + 1) * kBlockSize);
    std::memcpy(d->blocks + size_t{slot} * kBlockSize + (from - b * kBlockSize), bytes + (from - at), to - from);
  }
}

uint16_t ReadRecord(DbfArea* d) {
  // Held appends are not in the file yet, so a record at or after the first of them can be read
  // only once they are written.
  if (d->appendCount && d->recordNumber >= d->appendFirst)
    if (uint16_t status = FlushAppends(d)) return status;
  const uint64_t at = RecordOffset(d, d->recordNumber);
  const uint32_t n = d->recordLength;
  const uint32_t previous = d->lastRead;
  d->lastRead = d->recordNumber;
  bool ok = false;
  const auto inWindow = [&] { return at >= d->windowStart && at + n <= uint64_t{d->windowStart} + d->windowLength; };
  // The last record read tells the direction. After a failure lastRead is 0, so only record 1 then
  // looks like a step forward.
  const bool forward = d->recordNumber == previous + 1, backward = d->recordNumber + 1 == previous;
  // A shared table uses neither cache, since other processes may change the file. A jump outside
  // the window goes to the block cache instead of refilling 64 KB for one record.
  if (d->window && !d->shared && (inWindow() || forward || backward)) {
    if (!inWindow()) {
      // Reads in sequence: the window starts at the record going forward
      // and ends with it going backward.
      uint64_t start = at;
      // The window is placed to end with the record: for a 100-byte record at 100000 it starts at
      // 100100 - 65536 = 34564. Near the start of the table it begins at the first record instead.
      if (backward) start = std::max<uint64_t>(d->headerLength, at + n > kWindowSize ? at + n - kWindowSize : 0);
      uint32_t got = 0;
      // The old window is void once its bytes are being overwritten. A short read is normal near
      // the end of the file, so got becomes the length and inWindow() decides whether the record
      // is there.
      d->windowLength = 0;
      (void)FileReadAt(d->tableFile, start, d->window, kWindowSize, &got);
      d->windowStart = static_cast<uint32_t>(start);
      d->windowLength = got;
    }
    if (inWindow()) {
      std::memcpy(d->recordBuffer, d->window + (at - d->windowStart), n);
      ok = true;
    }
  } else {
    // The direct read also covers a record in the file's last, partial block, which the block
    // cache refuses.
    ok = (d->window && !d->shared && ReadThroughBlocks(d, at, d->recordBuffer, n)) ||
         FileReadAt(d->tableFile, at, d->recordBuffer, n);
  }
  if (!ok) {
    d->lastRead = 0;
    return DbfRaise(d, kGenRead, 1010, 0, FileErrorCode());
  }
  d->positioned = d->bufferValid = 1;
  d->deleted = d->recordBuffer[0] == '*';
  return FireEvent(d, 6);
}

// Discards the held records without writing them; call FlushAppends first if they are to be kept.
void FreeAppendBuffer(DbfArea* d) {
  MemFree(d->appendBuffer);
  d->appendBuffer = nullptr;
  d->appendCount = 0;
}

// Writes the held run of consecutive records with a single file write. Code that reads the table
// file directly or moves to another record calls this first.
uint16_t FlushAppends(DbfArea* d) {
  if (!d->appendCount) return 0;
  const uint64_t at = RecordOffset(d, d->appendFirst);
  const uint64_t n = uint64_t{d->appendCount} * d->recordLength;
  d->appendCount = 0;
  if (!FileWriteAt(d->tableFile, at, d->appendBuffer, static_cast<uint32_t>(n))) {
    // After a failed write it is unknown which bytes reached the file, so nothing cached can be
    // relied on.
    DropWindow(d);
    return DbfRaise(d, kGenWrite, 1011, 0, FileErrorCode());
  }
  // The caches hold no appended bytes unless the file had stale ones there
  // (after a pack); those are overwritten.
  CoverWrite(d, at, d->appendBuffer, static_cast<uint32_t>(n));
  d->tableDirty = 1;
  return 0;
}

namespace {

// Keeps the record in the append buffer when it is the next one there, or
// a held one written again; false when it goes to the file.
bool BufferAppended(DbfArea* d, uint16_t* status) {
  *status = 0;
  const uint32_t n = d->recordLength;
  const uint32_t r = d->recordNumber;
  // A held record saved again replaces its copy in the buffer, so the file still sees it once.
  if (d->appendCount && r >= d->appendFirst && r < d->appendFirst + d->appendCount) {
    std::memcpy(d->appendBuffer + uint64_t{r - d->appendFirst} * n, d->recordBuffer, n);
    return true;
  }
  // Only a fresh append in an unshared table is held; other processes would not see a record that
  // exists only in this buffer.
  if (d->shared || !d->appended || n > kAppendBufferBytes / 4) return false;
  // The buffer holds one unbroken run, so a gap or lack of room writes it out first. With 100-byte
  // records 2621 fit, and the next one forces the flush. A failed flush returns true with status
  // set, so WriteRecord reports it and does not write the record itself.
  if (d->appendCount && (r != d->appendFirst + d->appendCount || (d->appendCount + 1) * n > kAppendBufferBytes))
    if ((*status = FlushAppends(d)) != 0) return true;
  if (!d->appendBuffer) d->appendBuffer = static_cast<uint8_t*>(MemAlloc(kAppendBufferBytes));
  if (!d->appendCount) d->appendFirst = r;
  std::memcpy(d->appendBuffer + uint64_t{d->appendCount} * n, d->recordBuffer, n);
  ++d->appendCount;
  return true;
}

}  // namespace

// Reads a run of records into the caller's memory without moving the current record or firing
// events. A change still held only in the record buffer is not included, so go cold first if it
// matters.
uint16_t DbfReadRecords(DbfArea* d, uint32_t first, uint32_t count, uint8_t* out) {
  if (uint16_t status = FlushAppends(d)) return status;
  const uint64_t bytes = uint64_t{count} * d->recordLength;
  if (!count) return 0;
  // The sum is taken in 64 bits so that it cannot wrap. With 10 records, first 8 and count 3 ends
  // at 10 and passes, while count 4 ends at 11 and is a read error.
  if (first < 1 || uint64_t{first} + count - 1 > d->recordCount || bytes > 0xFFFFFFFFu ||
      !FileReadAt(d->tableFile, RecordOffset(d, first), out, static_cast<uint32_t>(bytes)))
    return DbfRaise(d, kGenRead, 1010, 0, FileErrorCode());
  return 0;
}

uint16_t WriteRecord(DbfArea* d) {
  uint16_t buffered = 0;
  if (BufferAppended(d, &buffered)) {
    if (buffered) return buffered;
    // Event 7 fires for a held record too, before its bytes are in the file.
    return FireEvent(d, 7);
  }
  if (uint16_t status = FlushAppends(d)) return status;
  const uint64_t at = RecordOffset(d, d->recordNumber);
  const uint32_t n = d->recordLength;
  if (!FileWriteAt(d->tableFile, at, d->recordBuffer, n)) {
    DropWindow(d);
    return DbfRaise(d, kGenWrite, 1011, 0, FileErrorCode());
  }
  CoverWrite(d, at, d->recordBuffer, n);
  d->tableDirty = 1;
  return FireEvent(d, 7);
}

// Derives the record count from the file size: a 97-byte header, 20-byte records and 158 bytes
// give 61 / 20 = 3, and the odd byte is ignored. A file no longer than its header, or a size that
// could not be had, leaves the count alone.
uint16_t Recount(DbfArea* d) {
  const uint64_t size = FileSizeOf(d->tableFile);
  if (size > d->headerLength) {
    const uint64_t n = (size - d->headerLength) / d->recordLength;
    // An unshared table may count appended records that are not in the file yet, so there the
    // count may only rise.
    if (n > d->recordCount || d->shared) d->recordCount = static_cast<uint32_t>(n);
  }
  return 0;
}

// Carries out a relation move that DbfChildSync put off. It goes through the method table, so an
// area with its own ForceRelation gets that one.
uint16_t ForcePending(DbfArea* d) {
  if (!d->pendingRelation) return 0;
  return d->base.methods->ForceRelation(&d->base);
}

// DbfGoTo only marks the buffer invalid; the record is read here, when its contents are first
// needed. Code that uses recordBuffer or deleted calls this first.
uint16_t CurrentRecord(DbfArea* d) {
  if (uint16_t status = ForcePending(d)) return status;
  if (!d->bufferValid) return ReadRecord(d);
  return 0;
}

// --- Navigation -----------------------------------------------------------

uint16_t DbfBof(WorkArea* a, int16_t* out) {
  // The flags describe the old position until a pending relation move has been made.
  if (uint16_t status = ForcePending(Dbf(a))) return status;
  *out = a->bof ? 1 : 0;
  return 0;
}

uint16_t DbfEof(WorkArea* a, int16_t* out) {
  if (uint16_t status = ForcePending(Dbf(a))) return status;
  *out = a->eof ? 1 : 0;
  return 0;
}

uint16_t DbfFound(WorkArea* a, int16_t* out) {
  if (uint16_t status = ForcePending(Dbf(a))) return status;
  *out = a->found ? 1 : 0;
  return 0;
}

uint16_t DbfGoTo(WorkArea* a, uint32_t n) {
  DbfArea* d = Dbf(a);
  // A changed buffer must be saved while recordNumber still names its record.
  if (uint16_t status = a->methods->GoCold(a)) return status;
  if (uint16_t status = FlushAppends(d)) return status;
  // An explicit move overrides a relation move that is still waiting.
  d->pendingRelation = nullptr;
  // Other processes may have written since the last move, so cached bytes are dropped, and the
  // file is measured again when n lies beyond the known count.
  if (d->shared) {
    DropWindow(d);
    if (d->recordCount < n) (void)Recount(d);
  }
  a->found = 0;
  if (n >= 1 && n <= d->recordCount) {
    d->recordNumber = n;
    d->positioned = 1;
    a->bof = a->eof = 0;
    d->bufferValid = 0;
    if (d->blocks) PrefetchBlock(d, RecordOffset(d, n));
  } else {
    // Any number out of range, 0 included, lands on a blank record just past the end: with 10
    // records both GoTo(0) and GoTo(11) give record 11, with bof and eof set. The blank buffer is
    // marked valid so that nothing tries to read it from the file.
    d->recordNumber = d->recordCount + 1;
    d->positioned = 0;
    a->bof = a->eof = 1;
    d->deleted = 0;
    BlankBuffer(d);
    d->bufferValid = 1;
  }
  if (uint16_t status = FireEvent(d, 8)) return status;
  return a->relations ? a->methods->SyncChildren(a) : 0;
}

uint16_t DbfGoToId(WorkArea* a, const Item* id) {
  if (id->IsNumeric()) {
    const int32_t n = IntOf(*id);
    // A negative number becomes 0, which DbfGoTo treats as out of range.
    return a->methods->GoTo(a, n < 0 ? 0 : static_cast<uint32_t>(n));
  }
  return DbfRaise(Dbf(a), kGenType, 1020);
}

uint16_t DbfGoTop(WorkArea* a) {
  a->topMarker = 1;
  a->bottomMarker = 0;
  if (uint16_t status = a->methods->GoTo(a, 1)) return status;
  return a->methods->SkipFilter(a, 1);
}

uint16_t DbfGoBottom(WorkArea* a) {
  DbfArea* d = Dbf(a);
  if (uint16_t status = a->methods->GoCold(a)) return status;
  // The count is the target of the move, and another process may have appended. On an empty table
  // the target is 0, which gives the blank record.
  if (d->shared) (void)Recount(d);
  a->topMarker = 0;
  a->bottomMarker = 1;
  if (uint16_t status = a->methods->GoTo(a, d->recordCount)) return status;
  return a->methods->SkipFilter(a, -1);
}

uint16_t DbfSkipRaw(WorkArea* a, int32_t n) {
  DbfArea* d = Dbf(a);
  if (n != 0) {
    // Worked out in 64 bits: from record 3, a skip of -5 gives -2 and becomes 0. A target too
    // large for 32 bits also becomes 0, so both ends lead to the blank record.
    const int64_t target = int64_t{d->recordNumber} + n;
    return a->methods->GoTo(a, target < 0 ? 0 : target > 0xFFFFFFFF ? 0 : static_cast<uint32_t>(target));
  }
  // A skip of 0 goes to the same record again, so its contents are read afresh. DbfGoTo resets
  // both flags, hence the save and restore.
  const uint32_t bof = a->bof, eof = a->eof;
  uint16_t status = a->methods->GoTo(a, d->recordNumber);
  a->bof = bof;
  a->eof = eof;
  return status;
}

uint16_t DbfSkip(WorkArea* a, int32_t n) {
  DbfArea* d = Dbf(a);
  if (uint16_t status = ForcePending(d)) return status;
  // The direct path below is for moves where neither SET_DELETED nor a filter can hide a record.
  if (n == 0 || sets.logical[SET_DELETED] || a->filterBlock) {
    a->topMarker = a->bottomMarker = 0;
    return dbfSuper.Skip(a, n);
  }
  return SkipUnhidden(a, n);
}

// --- Changing records -----------------------------------------------------

uint16_t DbfGoHot(WorkArea* a) {
  DbfArea* d = Dbf(a);
  if (d->readOnly) return DbfRaise(d, kGenReadOnly, 1025);
  // In a shared table a change needs the file lock or a lock on this record. Callers ask before
  // they touch the buffer, so a refusal leaves it unchanged.
  if (d->shared && !d->fileLocked && !IsLocked(d, d->recordNumber)) return DbfRaise(d, kGenLockRequired, 1022);
  d->hot = 1;
  return 0;
}

uint16_t DbfGoCold(WorkArea* a) {
  DbfArea* d = Dbf(a);
  if (!d->hot) return 0;
  if (uint16_t status = BeginChange(d)) return status;
  // EndChange is given the write's status and so runs after a failed write too. On failure the
  // record stays hot, and the next call tries again.
  if (uint16_t status = EndChange(d, WriteRecord(d))) return status;
  d->hot = 0;
  d->headerDirty = 1;
  // Cleared only after the write, because BufferAppended uses the flag to recognize a new record.
  const bool appended = d->appended;
  d->appended = 0;
  if (!appended && !d->deleted) return FireEvent(d, 4);
  return 0;
}

uint16_t AppendInChange(WorkArea* a, uint16_t releaseLocks);

uint16_t DbfAppend(WorkArea* a, uint16_t releaseLocks) {
  DbfArea* d = Dbf(a);
  if (uint16_t status = a->methods->GoCold(a)) return status;
  if (d->readOnly) return DbfRaise(d, kGenReadOnly, 1025);
  d->pendingRelation = nullptr;
  if (uint16_t status = BeginChange(d)) return status;
  return EndChange(d, AppendInChange(a, releaseLocks));
}

uint16_t AppendInChange(WorkArea* a, uint16_t releaseLocks) {
  DbfArea* d = Dbf(a);
  bool appendLock = false;
  if (d->shared) {
    DropWindow(d);
    if (d->lockCount && releaseLocks) ReleaseAllRecordLocks(d);
    for (uint16_t tries = 1;; ++tries) {
      TakeAppendLock(d->tableFile);
      appendLock = true;
      (void)Recount(d);
      const uint32_t n = d->recordCount + 1;
      // An earlier lock of our own on this number is given up first, so the number is locked and
      // listed afresh below.
      if (IsLocked(d, n)) RemoveLock(d, n);
      if (d->fileLocked) break;
      if (FileLock(d->tableFile, kLockBase + n, 1, false)) {
        if (AddLock(d, n)) break;
        (void)FileLock(d->tableFile, kLockBase + n, 1, true);
      }
      // The append lock is released before the error is raised, so others can append while it is
      // handled. A retry takes the lock and the count anew, as the next record number may have
      // changed.
      ReleaseAppendLock(d->tableFile);
      appendLock = false;
      uint16_t status = DbfRaise(d, kGenAppendLock, 1024, EF_RETRY | EF_DEFAULT, 0, nullptr, tries);
      if (status != 1) return status;
    }
  }
  BlankBuffer(d);
  d->bufferValid = 1;
  d->recordNumber = ++d->recordCount;
  d->headerDirty = d->hot = d->appended = d->positioned = 1;
  d->deleted = a->eof = a->bof = a->found = 0;
  // The blank record is written while the append lock is held: the file grows, and the next
  // process to count it takes the following number. The record stays hot, so its real contents are
  // saved later by GoCold. In an unshared table nothing is written yet.
  if (appendLock) {
    uint16_t status = WriteRecord(d);
    ReleaseAppendLock(d->tableFile);
    if (status) return status;
  }
  return FireEvent(d, 3);
}

uint16_t DbfDeleteRecord(WorkArea* a) {
  DbfArea* d = Dbf(a);
  if (uint16_t status = CurrentRecord(d)) return status;
  // The blank record past the end cannot be marked; this counts as success.
  if (!d->positioned) return 0;
  if (!d->hot)
    if (uint16_t status = a->methods->GoHot(a)) return status;
  // Only the buffer is marked; the mark reaches the file when the record goes cold.
  d->recordBuffer[0] = '*';
  d->deleted = 1;
  return FireEvent(d, 5);
}

uint16_t DbfRecall(WorkArea* a) {
  DbfArea* d = Dbf(a);
  if (uint16_t status = CurrentRecord(d)) return status;
  if (!d->positioned) return 0;
  if (!d->hot)
    if (uint16_t status = a->methods->GoHot(a)) return status;
  d->recordBuffer[0] = ' ';
  d->deleted = 0;
  return 0;
}

uint16_t DbfDeleted(WorkArea* a, int16_t* out) {
  DbfArea* d = Dbf(a);
  if (uint16_t status = CurrentRecord(d)) return status;
  *out = d->deleted ? 1 : 0;
  return 0;
}

uint16_t DbfGetRecord(WorkArea* a, uint8_t** out) {
  DbfArea* d = Dbf(a);
  // Makes sure the record is loaded, then hands out the area's own buffer, not a copy; a later
  // move or append changes what it points to.
  if (uint16_t status = CurrentRecord(d)) return status;
  *out = d->recordBuffer;
  return 0;
}

uint16_t DbfPutRecord(WorkArea* a, const uint8_t* bytes) {
  DbfArea* d = Dbf(a);
  if (uint16_t status = CurrentRecord(d)) return status;
  if (!d->hot)
    if (uint16_t status = a->methods->GoHot(a)) return status;
  // bytes must hold at least recordLength bytes in this table's layout. Byte 0 comes along, so the
  // deletion flag is derived again from it.
  std::memcpy(d->recordBuffer, bytes, d->recordLength);
  d->deleted = d->recordBuffer[0] == '*';
  return 0;
}

uint16_t DbfRecCount(WorkArea* a, uint32_t* out) {
  DbfArea* d = Dbf(a);
  if (d->shared) (void)Recount(d);
  *out = d->recordCount;
  return 0;
}

uint16_t DbfRecNo(WorkArea* a, Item* out) {
  DbfArea* d = Dbf(a);
  if (uint16_t status = ForcePending(d)) return status;
  *out = Item{};
  out->type = TY_INTEGER;
  out->width = 10;
  out->v.i = static_cast<int32_t>(d->recordNumber);
  return 0;
}

uint16_t DbfPack(WorkArea* a) {
  DbfArea* d = Dbf(a);
  if (d->shared) return DbfRaise(d, kGenExclusive, 1023);
  if (d->readOnly) return DbfRaise(d, kGenReadOnly, 1025);
  if (uint16_t status = a->methods->GoCold(a)) return status;
  if (uint16_t status = FlushAppends(d)) return status;
  d->headerDirty = 1;
  uint32_t kept = 0;
  // Closes the gaps in place. If record 2 of 4 is deleted, record 1 stays, 3 is written to 2 and 4
  // to 3, and kept ends at 3. As kept never exceeds n, no unread record is overwritten.
  for (uint32_t n = 1; n <= d->recordCount; ++n) {
    d->recordNumber = n;
    if (uint16_t status = ReadRecord(d)) return status;
    if (d->deleted) continue;
    if (++kept != n) {
      d->recordNumber = kept;
      if (uint16_t status = WriteRecord(d)) return status;
    }
  }
  d->recordCount = kept;
  DropWindow(d);
  return a->methods->GoTo(a, 1);
}

uint16_t DbfZap(WorkArea* a) {
  DbfArea* d = Dbf(a);
  if (d->shared) return DbfRaise(d, kGenExclusive, 1023);
  if (d->readOnly) return DbfRaise(d, kGenReadOnly, 1025);
  if (uint16_t status = a->methods->GoCold(a)) return status;
  if (uint16_t status = a->methods->GoTo(a, 0)) return status;  // writes the append buffer out
  d->headerDirty = 1;
  d->recordCount = 0;
  // GoTo(0) has already left a blank buffer with bof and eof set; the number must now follow the
  // new count, as 0 + 1.
  d->recordNumber = 1;
  DropWindow(d);
  if (d->memoFile != kNoFile) {
    if (!(d->flex ? FptZapHeader(d) : MemoWriteHeader(d->memoFile)) || FileSeek(d->memoFile, 512, 0) == kFileFailed32 ||
        FileWrite(d->memoFile, "", 0) != 0)
      return DbfRaise(d, kGenWrite, 1011, 0, FileErrorCode());
    d->memoDirty = 1;
  }
  return 0;
}

// --- Relations and filters --------------------------------------------------

uint16_t DbfChildSync(WorkArea* a, Relation* r) {
  // The move itself is put off: the relation is only noted, and ForcePending evaluates it once the
  // record is asked for. Pending edits are saved now, and the area's own children are told in
  // turn.
  if (uint16_t status = a->methods->GoCold(a)) return status;
  Dbf(a)->pendingRelation = r;
  return a->methods->SyncChildren(a);
}

uint16_t DbfForceRelation(WorkArea* a) {
  DbfArea* d = Dbf(a);
  Relation* r = d->pendingRelation;
  // Cleared before the evaluation, so that a nested ForcePending on this area finds nothing to do.
  d->pendingRelation = nullptr;
  if (!r) return 0;
  uint16_t status = a->methods->RelationEval(a, r);
  uint32_t target = 0;
  // The target stays 0, the blank record, when the evaluation fails, the parent is at its end or
  // the result is not a number.
  if (!status && !r->parent->eof && a->result->IsNumeric()) {
    const int32_t n = IntOf(*a->result);
    target = n < 0 ? 0 : static_cast<uint32_t>(n);
  }
  uint16_t moved = a->methods->GoTo(a, target);
  // DbfGoTo clears found and, on a miss, sets bof along with eof. A related child reports a miss
  // by eof and found alone.
  a->found = d->positioned;
  a->bof = 0;
  return status ? status : moved;
}

uint16_t SeekPendingRelation(WorkArea* a) {
  DbfArea* d = Dbf(a);
  Relation* r = d->pendingRelation;
  d->pendingRelation = nullptr;
  if (!r) return 0;
  uint16_t status = a->methods->RelationEval(a, r);
  if (!status && !r->parent->eof) {
    // The key is copied out of the area's result item and held, so Seek works on an item of its
    // own.
    Item key = *a->result;
    HeldItem hold(&key);
    return a->methods->Seek(a, 0, hold.get(), 0);
  }
  const uint16_t moved = a->methods->GoTo(a, 0);
  return status ? status : moved;
}

uint16_t DbfChildStart(WorkArea* a, Relation* r) {
  if (uint16_t status = a->methods->ChildSync(a, r)) return status;
  return dbfSuper.ChildStart(a, r);
}

uint16_t DbfChildEnd(WorkArea* a, Relation* r) {
  DbfArea* d = Dbf(a);
  // If the relation being ended is the one still waiting, the move is made now; otherwise
  // pendingRelation would go on pointing at a relation that has ended.
  if (d->pendingRelation == r)
    if (uint16_t status = ForcePending(d)) return status;
  return dbfSuper.ChildEnd(a, r);
}

uint16_t DbfSetFilter(WorkArea* a, const FilterInfo* info) {
  if (uint16_t status = ForcePending(Dbf(a))) return status;
  return dbfSuper.SetFilter(a, info);
}

// --- Transfer ---------------------------------------------------------------

uint16_t DbfTransfer(WorkArea* a, TransferInfo* info) {
  DbfArea* d = Dbf(a);
  if (uint16_t status = ForcePending(d)) return status;
  // Whole records can be copied only when the layouts match and no memo field is present, because
  // a memo's block number means nothing in another file. The destination must also answer that it
  // accepts raw records.
  if ((info->flags & kTransferSameLayout) && !d->hasMemo && !d->tableCodePage) {  // recoded text goes field by field
    Item answer{};
    HeldItem hold(&answer);
    WorkArea* dest = info->destination;
    if (!dest->methods->Info(dest, DBI_CanPutRecord, hold.get()) && hold.get()->type == TY_LOGICAL &&
        hold.get()->v.i)
      info->flags |= kTransferRaw;
  }
  return dbfSuper.Transfer(a, info);
}

uint16_t DbfTransferRecord(WorkArea* a, TransferInfo* info) {
  if (!(info->flags & kTransferRaw)) return dbfSuper.TransferRecord(a, info);
  DbfArea* d = Dbf(a);
  WorkArea* dest = info->destination;
  if (uint16_t status = dest->methods->Append(dest, 1)) return status;
  if (uint16_t status = CurrentRecord(d)) return status;
  if (uint16_t status = dest->methods->PutRecord(dest, d->recordBuffer)) return status;
  // The mark is already in the copied bytes; this call lets the destination do its own part of a
  // delete, such as event 5 in a DBF area.
  return d->deleted ? dest->methods->DeleteRecord(dest) : 0;
}

}  // namespace xrt
