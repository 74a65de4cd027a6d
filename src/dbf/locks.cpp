// Locking of shared tables: the lock regions, the area's record-lock list,
// the Lock and Unlock slots, and the waiting policies.
//
// Lock regions (32-bit file offsets; they may lie beyond the end of file):
//   offset            length          meaning
//   kLockBase         1               append lock: appends and header rewrites
//                                     of a table, allocation in a memo file
//   kLockBase + n     1               record n (n from 1)
//   kLockBase + 1     kLockBase       file lock: every record region at once
// The append byte lies outside the file-lock range, so a process holding the
// file lock can still append. Nothing is written to the files to mark a lock.
//
// Rules:
//  1. lockedRecords lists exactly the record regions this area holds, in
//     the order they were taken; a region is locked once and unlocked once.
//  2. fileLocked and a non-empty list never hold together.
//  3. A change of a shared table needs the file lock or the lock of its
//     record (GoHot); an append holds the append lock while it writes.
#include "dbf/internal.h"
#include "core/memory.h"
#include "core/registers.h"
#include "platform/clock.h"

namespace xrt {

bool LockRegion(FileHandle f, uint32_t offset, uint32_t length) { return FileLock(f, offset, length, false); }

void UnlockRegion(FileHandle f, uint32_t offset, uint32_t length) { (void)FileLock(f, offset, length, true); }

bool LockRegionRetry(FileHandle f, uint32_t offset, uint32_t length, uint32_t attempts) {
  for (uint32_t i = 0; i < attempts; ++i) {
    if (i) platform::SleepMs(1);
    if (LockRegion(f, offset, length)) return true;
  }
  return false;
}

void TakeAppendLock(FileHandle f) {
  while (!LockRegion(f, kLockBase, 1))
    if (areas.poll) areas.poll();
}

void ReleaseAppendLock(FileHandle f) { UnlockRegion(f, kLockBase, 1); }

bool TakeAppendLockTimeout(FileHandle f, uint16_t* status) {
  *status = 0;
  for (uint16_t round = 1;; ++round) {
    for (uint32_t i = 0; i < kLockAttempts; ++i) {
      if (LockRegion(f, kLockBase, 1)) return true;
      if (areas.poll) areas.poll();
      platform::SleepMs(1);
    }
    ErrorInfo e;
    e.genCode = 680;
    e.subCode = 680;
    e.flags = EF_RETRY;
    e.tries = round;
    e.description = "Lock timeout!";
    const uint16_t answer = RaiseForAction(e);
    if (answer != 1) {
      *status = answer == kUnwind ? answer : kFailed;
      return false;
    }
  }
}

bool IsLocked(const DbfArea* d, uint32_t n) {
  for (uint16_t i = 0; i < d->lockCount; ++i)
    if (d->lockedRecords[i] == n) return true;
  return false;
}

bool AddLock(DbfArea* d, uint32_t n) {
  if (d->lockCount == 0xFFFF) return false;
  const uint32_t bytes = (d->lockCount + 1u) * 4u;
  auto* grown = static_cast<uint32_t*>(MemRealloc(d->lockedRecords, bytes));
  if (!grown) return false;
  d->lockedRecords = grown;
  d->lockedRecords[d->lockCount++] = n;
  return true;
}

void RemoveLock(DbfArea* d, uint32_t n) {
  for (uint16_t i = 0; i < d->lockCount; ++i) {
    if (d->lockedRecords[i] != n) continue;
    UnlockRegion(d->tableFile, kLockBase + n, 1);
    std::memmove(d->lockedRecords + i, d->lockedRecords + i + 1, (d->lockCount - i - 1u) * 4u);
    if (--d->lockCount == 0) {
      MemFree(d->lockedRecords);
      d->lockedRecords = nullptr;
    }
    return;
  }
}

void ReleaseAllRecordLocks(DbfArea* d) {
  for (uint16_t i = 0; i < d->lockCount; ++i) UnlockRegion(d->tableFile, kLockBase + d->lockedRecords[i], 1);
  MemFree(d->lockedRecords);
  d->lockedRecords = nullptr;
  d->lockCount = 0;
}

namespace {

// After a lock is taken the record is read again: another process may have
// changed it. Unwritten changes are written first so that they are not lost.
uint16_t Refresh(DbfArea* d) {
  WorkArea* a = &d->base;
  if (d->positioned) {
    if (uint16_t status = a->methods->GoCold(a)) return status;
    d->bufferValid = 0;
    return 0;
  }
  return a->methods->GoTo(a, d->recordNumber);
}

uint16_t LockFile(DbfArea* d, LockInfo* info) {
  WorkArea* a = &d->base;
  if (!d->shared || d->fileLocked) {
    info->result = true;
    return 0;
  }
  if (uint16_t status = ForcePending(d)) return status;
  if (d->lockCount) {
    if (uint16_t status = a->methods->GoCold(a)) return status;
    ReleaseAllRecordLocks(d);
  }
  d->fileLocked = LockRegion(d->tableFile, kLockBase + 1, kLockBase);
  if (uint16_t status = Refresh(d)) return status;
  info->result = d->fileLocked != 0;
  return 0;
}

uint16_t LockRecord(DbfArea* d, LockInfo* info) {
  WorkArea* a = &d->base;
  if (uint16_t status = ForcePending(d)) return status;
  const uint32_t n = info->record ? info->record : d->recordNumber;
  if (info->record) {
    if (d->shared && n > d->recordCount) (void)Recount(d);
    if (n == 0 || n > d->recordCount) return 0;
  }
  if (!d->shared || IsLocked(d, n)) {
    info->result = true;
    return 0;
  }
  if (n == 0 || n > d->recordCount) return 0;  // the current record is the phantom
  if (info->method == 1 && d->fileLocked)
    if (uint16_t status = a->methods->Unlock(a, 0)) return status;
  if (!LockRegion(d->tableFile, kLockBase + n, 1)) return 0;
  if (info->method == 1 && d->lockCount) {
    if (uint16_t status = a->methods->Unlock(a, 0)) {
      UnlockRegion(d->tableFile, kLockBase + n, 1);
      return status;
    }
  }
  if (!AddLock(d, n)) {
    UnlockRegion(d->tableFile, kLockBase + n, 1);
    return 0;
  }
  if (uint16_t status = Refresh(d)) return status;
  info->result = true;
  return 0;
}

}  // namespace

uint16_t DbfLock(WorkArea* a, LockInfo* info) {
  DbfArea* d = Dbf(a);
  info->result = false;
  if (d->tableFile == kNoFile) return 0;
  if (uint16_t status = FlushAppends(d)) return status;
  if (info->method == 3) return LockFile(d, info);
  if (info->method == 1 || info->method == 2) return LockRecord(d, info);
  return 0;
}

uint16_t DbfUnlock(WorkArea* a, uint32_t record) {
  DbfArea* d = Dbf(a);
  if (d->tableFile == kNoFile) return 0;
  if (uint16_t status = FlushAppends(d)) return status;
  if (!d->shared) return 0;
  if (d->lockCount) {
    if (record && !IsLocked(d, record)) return 0;
    if (uint16_t status = a->methods->GoCold(a)) return status;
    if (record) RemoveLock(d, record);
    else ReleaseAllRecordLocks(d);
  } else if (d->fileLocked) {
    if (uint16_t status = a->methods->GoCold(a)) return status;
    UnlockRegion(d->tableFile, kLockBase + 1, kLockBase);
    d->fileLocked = 0;
  }
  return 0;
}

}  // namespace xrt
