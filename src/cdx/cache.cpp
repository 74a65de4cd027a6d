// The node cache, the file lock and the node allocator.
//
// Cache rules:
//  1. Every node is read and written through the cache, inside a span that
//     BeginCacheUse opens and EndCacheUse closes; spans nest, and only the
//     outermost close writes.
//  2. A node is read from the file at most once per span: later reads copy
//     the cached bytes, which include this span's own writes.
//  3. A changed node is written once, when the outermost span closes, in
//     the order the nodes were first touched; then the list is emptied and
//     the records go back to the driver's pool. Nothing cached survives a
//     span, so no node content is trusted from one operation to the next.
//  4. In shared use a span lies inside the file lock: the lock is taken
//     before the span opens and released after it closes, and taking it
//     forgets the tag's position, because another process may have changed
//     the file meanwhile.
//  5. The free-list head (file offset 4), tag headers and expression blocks
//     bypass the cache; node contents never do.
// A breach of rules 1 or 4 is a driver defect: the program ends with a
// message and a nonzero exit code.
#include <cstring>

#include "cdx/internal.h"
#include "core/memory.h"
#include "platform/clock.h"
#include "platform/notice.h"

namespace xrt {

namespace {

[[noreturn]] void CacheDefect(const char* text) {
  platform::ShowNotice("szMsg", text, std::strlen(text), platform::kStyleTaskModal);
  Terminate(1);
}

CdxCachedNode* TakeRecord() {
  if (!cdxState.pool.empty()) {
    CdxCachedNode* n = cdxState.pool.back();
    cdxState.pool.pop_back();
    return n;
  }
  return static_cast<CdxCachedNode*>(MemAlloc(sizeof(CdxCachedNode)));
}

CdxCachedNode* Find(CdxFile* f, uint32_t offset) {
  auto it = f->cacheIndex.find(offset);
  return it == f->cacheIndex.end() ? nullptr : it->second;
}

CdxCachedNode* Load(CdxFile* f, uint32_t offset, bool read, const char* defect) {
  if (CdxCachedNode* n = Find(f, offset)) return n;
  CdxCachedNode* n = TakeRecord();
  if (!n) CacheDefect(defect);
  n->changed = 0;
  n->offset = offset;
  n->next = nullptr;
  if (read) {
    const bool inFile = offset % kNodeSize == 0 && offset >= kNodeSize && uint64_t{offset} + kNodeSize <= f->size;
    if (!inFile || !CdxReadAt(f, offset, n->bytes, kNodeSize)) {
      cdxState.pool.push_back(n);
      cdxState.readFailed = true;
      return nullptr;
    }
  } else {
    std::memset(n->bytes, 0, kNodeSize);
  }
  if (!f->cacheList.empty()) f->cacheList.back()->next = n;
  f->cacheList.push_back(n);
  f->cacheIndex.emplace(offset, n);
  return n;
}

}  // namespace

bool CdxReadAt(CdxFile* f, uint64_t offset, void* bytes, uint32_t n) {
  if (FileSeek(f->handle, static_cast<int64_t>(offset), 0) == kFileFailed32) return false;
  return FileRead32(f->handle, bytes, n) == n;
}

bool CdxWriteAt(CdxFile* f, uint64_t offset, const void* bytes, uint32_t n) {
  if (FileSeek(f->handle, static_cast<int64_t>(offset), 0) == kFileFailed32) return false;
  if (FileWrite32(f->handle, bytes, n) != n) return false;
  f->written = true;
  if (offset + n > f->size) f->size = offset + n;
  return true;
}

void BeginCacheUse(CdxFile* f) {
  if (f->cacheDepth == 0 && !f->cacheList.empty()) CacheDefect("Cach\xE9 inconsistente.");
  ++f->cacheDepth;
}

void EndCacheUse(CdxFile* f) {
  if (f->cacheDepth == 0) CacheDefect("Cach\xE9 finalizado.");
  if (--f->cacheDepth) return;
  bool failed = false;
  for (CdxCachedNode* n : f->cacheList) {
    if (n->changed && !CdxWriteAt(f, n->offset, n->bytes, kNodeSize)) failed = true;
    cdxState.pool.push_back(n);
  }
  f->cacheList.clear();
  f->cacheIndex.clear();
  if (failed) f->fault = true;
}

bool ReadNode(CdxFile* f, uint32_t offset, uint8_t* buffer) {
  if (f->cacheDepth == 0) CacheDefect("Cach\xE9 no inicializado al leer.");
  cdxState.readFailed = false;
  CdxCachedNode* n = Load(f, offset, true, "Cach\xE9 inv\xE1lido al leer.");
  if (!n) return false;
  std::memcpy(buffer, n->bytes, kNodeSize);
  return true;
}

void WriteNode(CdxFile* f, uint32_t offset, const uint8_t* buffer) {
  if (f->cacheDepth == 0) CacheDefect("Cach\xE9 no inicializado al guardar.");
  CdxCachedNode* n = Load(f, offset, true, "Cach\xE9 inv\xE1lido al guardar.");
  if (!n) n = Load(f, offset, false, "Cach\xE9 inv\xE1lido al guardar.");
  std::memcpy(n->bytes, buffer, kNodeSize);
  n->changed = 1;
}

void CacheNewNode(CdxFile* f, uint32_t offset) {
  if (f->cacheDepth == 0) CacheDefect("Cach\xE9 no inicializado al guardar.");
  CdxCachedNode* n = Load(f, offset, false, "Cach\xE9 inv\xE1lido al guardar.");
  std::memset(n->bytes, 0, kNodeSize);
  n->changed = 1;
}

void ReleaseCachePool() {
  for (CdxCachedNode* n : cdxState.pool) MemFree(n);
  cdxState.pool.clear();
  cdxState.pool.shrink_to_fit();
}

// --- File lock ----------------------------------------------------------------

bool LockCdxFile(DbfArea* d, CdxFile* f, CdxTag* tag) {
  if (f->lockDepth == 0) {
    if (f->cacheDepth) CacheDefect("Cach\xE9 inicializado prematuramente.");
    for (uint16_t tries = 1;; ++tries) {
      bool locked = false;
      for (int i = 0; i < 1000 && !locked; ++i) {
        locked = FileLock(f->handle, kCdxLockOffset, 1, false);
        if (!locked) {
          if (areas.poll) areas.poll();
          platform::SleepMs(1);
        }
      }
      if (locked) break;
      const uint16_t os = FileErrorCode();
      if (CdxRaise(d, 41, os ? 1031 : 1035, f->fullName.c_str(), EF_RETRY, os, tries) != 1) return false;
    }
    const uint32_t size = FileSeek(f->handle, 0, 2);
    if (size != kFileFailed32) f->size = size;
    for (CdxTag* t : f->tags) ForgetPosition(t);
  }
  ++f->lockDepth;
  if (tag) ForgetPosition(tag);
  return true;
}

bool UnlockCdxFile(DbfArea* d, CdxFile* f) {
  if (f->lockDepth == 0) return true;
  if (--f->lockDepth) return true;
  if (f->cacheDepth) CacheDefect("Cach\xE9 no finalizado.");
  for (uint16_t tries = 1;; ++tries) {
    if (FileLock(f->handle, kCdxLockOffset, 1, true)) return true;
    const uint16_t os = FileErrorCode();
    if (CdxRaise(d, 41, os ? 1034 : 1038, f->fullName.c_str(), EF_RETRY, os, tries) != 1) return false;
  }
}

CdxSpan::CdxSpan(DbfArea* d, CdxFile* f, CdxTag* tag) : d_(d), f_(f), ok_(true) {
  if (f->shared && !LockCdxFile(d, f, tag)) {
    ok_ = false;
    return;
  }
  BeginCacheUse(f);
}

CdxSpan::~CdxSpan() {
  if (!ok_) return;
  EndCacheUse(f_);
  if (f_->shared) (void)UnlockCdxFile(d_, f_);
}

// --- Node allocation ------------------------------------------------------------

bool AllocateNode(CdxFile* f, uint32_t* offset) {
  uint8_t head[4];
  if (!CdxReadAt(f, 4, head, 4)) return false;
  const uint32_t first = GetU32(head);
  if (first) {
    uint8_t node[kNodeSize];
    if (first % kNodeSize || first < 3 * kNodeSize || !ReadNode(f, first, node)) {
      MarkFault(f);
      return false;
    }
    uint32_t next = GetU32(node + 4);
    if (next == kNoNode) next = 0;
    if (next && (next % kNodeSize || uint64_t{next} + kNodeSize > f->size)) {
      MarkFault(f);
      return false;
    }
    PutU32(head, next);
    if (!CdxWriteAt(f, 4, head, 4)) return false;
    CacheNewNode(f, first);
    *offset = first;
    return true;
  }
  // Two zero nodes at the end: the first is the new node, the second free.
  uint64_t end = f->size;
  if (end % kNodeSize) end += kNodeSize - end % kNodeSize;
  if (end + 2 * kNodeSize > 0xFFFFFE00u) return false;
  uint8_t zero[2 * kNodeSize] = {};
  if (!CdxWriteAt(f, end, zero, sizeof zero)) return false;
  const uint32_t spare = static_cast<uint32_t>(end + kNodeSize);
  PutU32(head, spare);
  if (!CdxWriteAt(f, 4, head, 4)) return false;
  *offset = static_cast<uint32_t>(end);
  CacheNewNode(f, *offset);
  return true;
}

void FreeNode(CdxFile* f, uint32_t offset) {
  uint8_t head[4];
  if (!CdxReadAt(f, 4, head, 4)) return;
  uint8_t node[kNodeSize] = {};
  PutU32(node + 4, GetU32(head));
  PutU32(node + 8, kNoNode);
  WriteNode(f, offset, node);
  PutU32(head, offset);
  (void)CdxWriteAt(f, 4, head, 4);
}

}  // namespace xrt
