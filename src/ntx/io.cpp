// Index file access: pages through the cache, page allocation and the free
// list, the header prefix and flush, and the index lock.
#include "ntx/internal.h"
#include "platform/clock.h"


namespace xrt {

namespace {

// Equals 16384 pages of 1024 bytes.
constexpr uint32_t kCacheBudget = 16u * 1024 * 1024;  // bytes of cached pages per index

bool ReadAt(FileHandle f, uint32_t offset, void* bytes, uint32_t n) {
  if (FileSeek(f, offset, 0) == kFileFailed32) return false;
  return FileRead32(f, bytes, n) == n;
}

bool WriteAt(FileHandle f, uint32_t offset, const void* bytes, uint32_t n) {
  if (FileSeek(f, offset, 0) == kFileFailed32) return false;
  return FileWrite32(f, bytes, n) == n;
}

uint8_t* CachedPage(NtxIndex* x, uint32_t offset) {
  const uint32_t n = offset / kPageSize;
  return n < x->cache.pages.size() ? x->cache.pages[n].get() : nullptr;
}

// The budget stops new pages only. A page already cached is still overwritten when the budget is
// spent, since a stale copy would break the rule that cache and file agree.
void CachePut(NtxIndex* x, uint32_t offset, const uint8_t* page) {
  if (x->shared) return;
  uint8_t* p = CachedPage(x, offset);
  if (!p) {
    if (x->cache.used + kPageSize > kCacheBudget) return;
    const uint32_t n = offset / kPageSize;
    // Grows with half as much again to spare: page 10 gives 16 slots. Resizing moves the owning
    // pointers, not the page buffers, so addresses handed out by ReadPage stay valid.
    if (n >= x->cache.pages.size()) x->cache.pages.resize(n + 1 + n / 2);
    x->cache.pages[n] = std::make_unique<uint8_t[]>(kPageSize);
    x->cache.used += kPageSize;
    p = x->cache.pages[n].get();
  }
  std::memcpy(p, page, kPageSize);
}

// A zero status from AreaError becomes kFailed, because callers take zero as success and would
// carry on after a failed write.
uint16_t WriteError(WorkArea* a, const NtxIndex* x) {
  ErrorInfo e;
  e.genCode = 24;
  e.subCode = 1011;
  e.osCode = FileErrorCode();
  e.filename = x->fileName.c_str();
  const uint16_t status = AreaError(a, e);
  return status ? status : kFailed;
}

}  // namespace

uint16_t Corrupt(WorkArea* a, const NtxIndex* x) {
  ErrorInfo e;
  e.genCode = 32;
  e.subCode = 1012;
  e.filename = x->fileName.c_str();
  const uint16_t status = AreaError(a, e);
  return status ? status : kFailed;
}

uint16_t ReadPage(WorkArea* a, NtxIndex* x, uint32_t offset, uint8_t* scratch, const uint8_t** out) {
  // Offset 0 is the header, never a tree page. The sum is done in 64 bits so that an offset near
  // the 32-bit limit cannot wrap and pass.
  if (offset < kPageSize || offset % kPageSize || uint64_t{offset} + kPageSize > x->endOffset)
    return Corrupt(a, x);
  if (const uint8_t* p = CachedPage(x, offset)) {
    *out = p;
    return 0;
  }
  // The check comes before caching because a cache hit returns the page without checking it again.
  if (!ReadAt(x->file, offset, scratch, kPageSize) || !CheckPage(scratch, x->Shape())) return Corrupt(a, x);
  CachePut(x, offset, scratch);
  // When the index is shared or the budget is spent nothing was cached, and the result points into
  // scratch; it then lasts only as long as the caller leaves that buffer alone.
  const uint8_t* cached = CachedPage(x, offset);
  *out = cached ? cached : scratch;
  return 0;
}

uint16_t WritePage(WorkArea* a, NtxIndex* x, uint32_t offset, const uint8_t* page) {
  // The file is written first, so a failed write leaves the cached copy unchanged.
  if (!WriteAt(x->file, offset, page, kPageSize)) return WriteError(a, x);
  CachePut(x, offset, page);
  if (offset + kPageSize > x->endOffset) x->endOffset = offset + kPageSize;
  return 0;
}

uint16_t WritePages(WorkArea* a, NtxIndex* x, uint32_t offset, const uint8_t* pages, uint32_t count) {
  if (!count) return 0;
  if (!WriteAt(x->file, offset, pages, count * kPageSize)) return WriteError(a, x);
  for (uint32_t i = 0; i < count; ++i) CachePut(x, offset + i * kPageSize, pages + size_t{i} * kPageSize);
  if (offset + count * kPageSize > x->endOffset) x->endOffset = offset + count * kPageSize;
  return 0;
}

// Free pages are chained through the child field of entry 0, with 0 ending the chain. The head is
// taken off by moving freeList to its successor; a successor that is misaligned or the page itself
// counts as corruption.
uint16_t AllocatePage(WorkArea* a, NtxIndex* x, uint8_t* page, uint32_t* offset) {
  x->headerDirty = true;
  if (x->freeList) {
    const uint8_t* p = nullptr;
    if (uint16_t status = ReadPage(a, x, x->freeList, page, &p)) return status;
    *offset = x->freeList;
    const uint32_t next = ChildAt(p, 0);
    if (next % kPageSize || next == *offset) return Corrupt(a, x);
    x->freeList = next;
  } else {
    *offset = x->endOffset;
    // Keeps endOffset from wrapping 32 bits once the new page is added.
    if (x->endOffset > 0xFFFFFFFFu - 2 * kPageSize) return WriteError(a, x);
    std::memset(page, 0, kPageSize);
    // Writing the blank page moves endOffset on, so another allocation made before the caller
    // fills this one gets a different offset.
    if (uint16_t status = WritePage(a, x, *offset, page)) return status;
  }
  InitPage(page, x->Shape());
  return 0;
}

// Starts from 6, so a plain order gives 6, a conditional or descending one 7, and a restricted one
// 15, before the lock bits are added.
uint16_t HeaderFlags(const NtxIndex* x) {
  uint16_t flags = 6;
  if (x->hasCondition || x->descending) flags |= 1;
  // A build over a restricted scope is marked by bits 8 and 1; rewrites
  // keep the mark of a file opened with it.
  if (x->restricted || (x->flags & 8)) flags |= 8 | 1;
  if (x->altLock) flags |= 0x20;
  if (x->lockOffset == 0xFFFFFFFFu) flags |= 0x10;
  return flags;
}

uint16_t WriteHeaderPrefix(WorkArea* a, NtxIndex* x) {
  uint8_t h[12];
  Put16(h, HeaderFlags(x));
  Put16(h + 2, x->updateCounter);
  Put32(h + 4, x->root);
  Put32(h + 8, x->freeList);
  if (!WriteAt(x->file, 0, h, 12)) return WriteError(a, x);
  return 0;
}

// Reads the header back first so that the flags and the fields after byte 12 are rewritten
// unchanged. The dirty mark is cleared only after the write succeeds, so a failed flush can be
// repeated.
uint16_t FlushHeader(WorkArea* a, NtxIndex* x) {
  if (x->shared || !x->headerDirty || x->file == kNoFile) return 0;
  uint8_t h[kHeaderReadSize];
  if (!ReadAt(x->file, 0, h, kHeaderReadSize)) return WriteError(a, x);
  x->updateCounter = 1;
  Put16(h + 2, 1);
  Put32(h + 4, x->root);
  Put32(h + 8, x->freeList);
  if (!WriteAt(x->file, 0, h, kHeaderReadSize)) return WriteError(a, x);
  x->headerDirty = false;
  return 0;
}

namespace {

uint16_t LockError(WorkArea* a, const NtxIndex* x, uint16_t subCode, uint16_t flags) {
  ErrorInfo e;
  e.genCode = 41;
  e.subCode = subCode;
  e.flags = flags;
  e.tries = 1;
  e.filename = x->fileName.c_str();
  return AreaError(a, e);
}

// Tries up to 1000 times with a 1 ms sleep after each failure, so giving up takes about a second
// or more.
bool TryLockByte(NtxIndex* x) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (FileLock(x->file, x->lockOffset, 1, false)) return true;
    if (x->altLock && areas.poll) areas.poll();
    platform::SleepMs(1);
  }
  return false;
}

}  // namespace

// Calls nest: only the outermost one locks the byte and rereads the header, and each success needs
// its own UnlockNtx. A failure leaves lockDepth unchanged.
uint16_t LockNtx(WorkArea* a, NtxIndex* x) {
  if (!x->shared) return 0;
  if (x->lockDepth == 0) {
    while (!TryLockByte(x)) {
      const uint16_t status = LockError(a, x, 1035, EF_RETRY);
      // Status 1 from the error handler means try again; any other answer ends the wait with a
      // nonzero status.
      if (status != 1) return status ? status : kFailed;
    }
    uint8_t h[12];
    if (!ReadAt(x->file, 0, h, 12)) {
      (void)FileLock(x->file, x->lockOffset, 1, true);
      return Corrupt(a, x);
    }
    const uint16_t counter = Get16(h + 2);
    x->root = Get32(h + 4);
    x->freeList = Get32(h + 8);
    // A different counter means the file changed since the last look, so the stacked path and the
    // file size can no longer be relied on.
    if (counter != x->updateCounter) {
      x->updateCounter = counter;
      const uint32_t size = FileSeek(x->file, 0, 2);
      // Rounds down to whole pages: 5000 bytes give 4096. A failed seek gives 0, which makes
      // ReadPage reject every offset.
      x->endOffset = size == kFileFailed32 ? 0 : size / kPageSize * kPageSize;
      EmptyStack(x);
    }
  }
  ++x->lockDepth;
  return 0;
}

uint16_t UnlockNtx(WorkArea* a, NtxIndex* x) {
  // Covers exclusive indexes, for which LockNtx returns without raising the depth.
  if (x->lockDepth == 0) return 0;
  if (--x->lockDepth == 0 && !FileLock(x->file, x->lockOffset, 1, true)) return LockError(a, x, 1038, 0);
  return 0;
}

}  // namespace xrt
