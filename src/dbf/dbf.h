#pragma once
// The DBF family of drivers: DBF tables with DBT memo files (DBF), the FPT
// variant (FXDBF), and the index drivers' classes (DBFNTX, DBFCDX) that
// build on them. Other folders see the class records and the DBF area.
#include <cstdint>
#include <span>

#include "dbf/sorter.h"
#include "rdd/rdd.h"
#include "rtl/files.h"

namespace xrt {

// The DBF work area: the base record, then the table's state.
//
// Record-buffer rules:
//  1. bufferValid means recordBuffer holds record recordNumber as the file
//     has it, plus this area's unwritten changes (hot).
//  2. hot is only ever set on a real record (positioned) or an appended one.
//  3. The read window holds bytes exactly as they are in the file: every
//     write through this area also updates the bytes it covers, Pack, Zap
//     and header rewrites drop it, and in shared mode (where other
//     processes write) it is never used.
struct DbfArea {
  WorkArea base;
  uint8_t header[32];       // image of the file header as last read or written
  uint16_t* fieldOffsets;   // offset of each field in the record
  uint32_t headerLength;
  uint32_t recordLength;    // 1 while no field is known
  uint32_t recordCount;
  uint32_t recordNumber;    // recordCount + 1 on the phantom record
  FileHandle tableFile;     // kNoFile when closed
  uint32_t hasMemo;
  FileHandle memoFile;      // kNoFile when none
  uint32_t shared, readOnly;
  uint32_t positioned;      // on a real record
  uint32_t deleted;         // deletion mark of the buffered record
  uint32_t fileLocked;
  uint32_t* lockedRecords;  // lockCount entries, in locking order
  uint16_t lockCount;
  uint32_t headerDirty, hot, appended;
  uint8_t* recordBuffer;    // recordLength bytes
  uint32_t bufferValid;
  Relation* pendingRelation;
  uint16_t controllingOrder, orderCount;
  void* orders[16];
  uint32_t tableDirty, memoDirty;
  Item* events[8];          // held blocks, or null
  uint8_t* window;          // read window over the table file (exclusive use)
  uint32_t windowStart;     // file offset of window[0]
  uint32_t windowLength;    // valid bytes in the window
  uint64_t fileSize;        // table file size when opened (bad-input checks)
  char* fileName;           // the name the table was opened under
  uint32_t flex;            // FPT family: FPT memo file, version 0xF5, header rewrites under the timeout lock
  uint32_t blockSize;       // FPT block size of the open memo file
};

inline DbfArea* Dbf(WorkArea* a) { return reinterpret_cast<DbfArea*>(a); }

// The class records of DBF and FXDBF.
extern const ClassRecord kDbfClass;
extern const ClassRecord kFxdbfClass;

// Class-record helpers for drivers built on this one: the GETFUNCTABLE
// steps (92 slots; complete `table` from `own` over the super driver) and
// the unload hook that releases the super by name.
[[nodiscard]] uint16_t DriverGetFuncTable(uint16_t* count, RddMethodTable* table, const RddMethodTable& own,
                                          RddMethodTable& super, const char* superName);
int DriverConstructor(uint32_t, uint32_t, uint32_t, uint32_t);

// Lock regions and the lock primitives of shared tables (see locks.cpp for
// the region table). Every primitive answers without waiting unless it says
// otherwise; a lock taken through a handle is released through it.
inline constexpr uint32_t kLockBase = 1000000000u;  // the append lock; record n at kLockBase + n
inline constexpr uint32_t kLockAttempts = 1000;     // tries of one round of the timeout lock
[[nodiscard]] bool LockRegion(FileHandle f, uint32_t offset, uint32_t length);
// Up to `attempts` tries, 1 ms apart.
[[nodiscard]] bool LockRegionRetry(FileHandle f, uint32_t offset, uint32_t length, uint32_t attempts);
void UnlockRegion(FileHandle f, uint32_t offset, uint32_t length);
// The append lock, waiting without limit (the periodic service hook runs
// between tries).
void TakeAppendLock(FileHandle f);
void ReleaseAppendLock(FileHandle f);
// The append lock in rounds of kLockAttempts tries 1 ms apart; after each
// round "Lock timeout!" (genCode 680, canRetry, tries = the round) is raised
// and the rounds go on while the handler answers retry. False when the
// handler declined; *status is then the status to give back (kUnwind while
// unwinding, otherwise the failure status 2).
[[nodiscard]] bool TakeAppendLockTimeout(FileHandle f, uint16_t* status);

// Checks a DBF area against its file: header fields, descriptors against
// the record length, the record count against the file size. Answers true
// when they agree.
[[nodiscard]] bool DbfVerify(DbfArea* d);

}  // namespace xrt
