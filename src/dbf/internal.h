#pragma once
// Private to the DBF driver: the slot methods and shared helpers.
#include <cstring>

#include "dbf/dbf.h"
#include "error/error.h"

namespace xrt {

// The super table of DBF (the default table), saved when DBF loads.
extern RddMethodTable dbfSuper;

// Error codes of the driver.
inline constexpr uint16_t kGenStringOverflow = 3;
inline constexpr uint16_t kGenOpen = 21, kGenCreate = 20, kGenCorrupt = 32, kGenRead = 23, kGenWrite = 24,
                          kGenType = 33, kGenWidth = 34, kGenLockRequired = 38, kGenReadOnly = 39,
                          kGenExclusive = 37, kGenAppendLock = 40;

// What a method answers when it failed and the error handler took the
// default: the operation did not happen.
inline constexpr uint16_t kFailed = 2;

// Raises through the area's Error slot.
[[nodiscard]] uint16_t DbfRaise(DbfArea* d, uint16_t genCode, uint16_t subCode, uint16_t flags = 0,
                                uint16_t osCode = 0, const char* filename = nullptr, uint16_t tries = 0);

// --- Format (format.cpp) ------------------------------------------------
struct TableLayout {
  uint8_t version;
  uint32_t recordCount;
  uint16_t headerLength;
  uint16_t recordLength;
};
// Decodes the 32-byte header; false for a version the driver does not open
// (DBF: 0x03 and 0x83; the FPT family, `flex`: 0x03 and 0xF5).
bool DecodeHeader(const uint8_t* h, TableLayout& out, bool flex);
// The descriptors of a header area of `size` bytes (from offset 32) into
// FieldSpecs; names are written into `names` (11 bytes each). Answers the
// count, or -1 for a damaged descriptor.
int DecodeDescriptors(const uint8_t* area, uint32_t size, char (*names)[11], FieldSpec* specs, uint32_t max,
                      bool allowFloat);
// Writes the descriptor of one field.
void EncodeDescriptor(uint8_t* out, const FieldDef& f);
// The header image for the area's state (today's date).
void EncodeHeader(DbfArea* d, uint8_t* out);

// --- Records (records.cpp) ----------------------------------------------
[[nodiscard]] uint16_t ReadRecord(DbfArea* d);
[[nodiscard]] uint16_t WriteRecord(DbfArea* d);
// Writes the append buffer's records to the file (no-op when empty).
[[nodiscard]] uint16_t FlushAppends(DbfArea* d);
void FreeAppendBuffer(DbfArea* d);
[[nodiscard]] uint16_t Recount(DbfArea* d);
[[nodiscard]] uint16_t ForcePending(DbfArea* d);
// Carries out a pending move and reads the record if needed.
[[nodiscard]] uint16_t CurrentRecord(DbfArea* d);
[[nodiscard]] uint16_t FireEvent(DbfArea* d, int n);
[[nodiscard]] uint16_t WriteHeader(DbfArea* d);
void DropWindow(DbfArea* d);
// Frees the read window and the block cache.
void FreeReadCaches(DbfArea* d);
// Updates the read window and the block cache after n bytes were written at
// `at` (see the record-buffer rules in dbf.h).
void CoverWrite(DbfArea* d, uint64_t at, const uint8_t* bytes, uint32_t n);
// The area's record-lock list (locks.cpp).
bool IsLocked(const DbfArea* d, uint32_t n);
[[nodiscard]] bool AddLock(DbfArea* d, uint32_t n);
void RemoveLock(DbfArea* d, uint32_t n);
void ReleaseAllRecordLocks(DbfArea* d);
[[nodiscard]] bool FileWriteAt(FileHandle f, uint64_t offset, const void* bytes, uint32_t n);
[[nodiscard]] bool FileReadAt(FileHandle f, uint64_t offset, void* bytes, uint32_t n, uint32_t* got = nullptr);
uint64_t FileSizeOf(FileHandle f);

// --- Memo (memo.cpp) ----------------------------------------------------
[[nodiscard]] uint16_t MemoLength(DbfArea* d, uint32_t block, int32_t* out);
[[nodiscard]] uint16_t MemoRead(DbfArea* d, uint32_t block, char* out, uint32_t length);
[[nodiscard]] uint16_t MemoWrite(DbfArea* d, uint32_t oldBlock, const char* text, uint32_t length,
                                 uint32_t* newBlock);
[[nodiscard]] bool MemoWriteHeader(FileHandle f);
// FPT memo files (memo_fpt.cpp): the header of a new file, the header after
// Zap, and reading the block size of an open one (false: damaged).
[[nodiscard]] bool FptCreateHeader(DbfArea* d, FileHandle f);
[[nodiscard]] bool FptZapHeader(DbfArea* d);
[[nodiscard]] bool FptReadHeader(DbfArea* d);
[[nodiscard]] uint16_t FptLength(DbfArea* d, uint32_t block, int32_t* out);
[[nodiscard]] uint16_t FptRead(DbfArea* d, uint32_t block, char* out, uint32_t length);
[[nodiscard]] uint16_t FptWrite(DbfArea* d, uint32_t oldBlock, const char* text, uint32_t length,
                                uint32_t* newBlock);
// The block number held in a memo field's bytes (non-digits skipped).
uint32_t MemoBlockOf(const uint8_t* field, uint32_t length);

// --- Slots ---------------------------------------------------------------
uint16_t DbfBof(WorkArea*, int16_t*);
uint16_t DbfEof(WorkArea*, int16_t*);
uint16_t DbfFound(WorkArea*, int16_t*);
uint16_t DbfGoBottom(WorkArea*);
uint16_t DbfGoTo(WorkArea*, uint32_t);
uint16_t DbfGoToId(WorkArea*, const Item*);
uint16_t DbfGoTop(WorkArea*);
uint16_t DbfSkip(WorkArea*, int32_t);
uint16_t DbfSkipRaw(WorkArea*, int32_t);
uint16_t DbfAddField(WorkArea*, const FieldSpec*);
uint16_t DbfAppend(WorkArea*, uint16_t);
uint16_t DbfDeleteRecord(WorkArea*);
uint16_t DbfDeleted(WorkArea*, int16_t*);
uint16_t DbfFlush(WorkArea*);
uint16_t DbfGetRecord(WorkArea*, uint8_t**);
uint16_t DbfGetValue(WorkArea*, uint16_t, Item*);
uint16_t DbfGetVarLen(WorkArea*, uint16_t, int32_t*);
uint16_t DbfGoCold(WorkArea*);
uint16_t DbfGoHot(WorkArea*);
uint16_t DbfPutRecord(WorkArea*, const uint8_t*);
uint16_t DbfPutValue(WorkArea*, uint16_t, const Item*);
uint16_t DbfRecall(WorkArea*);
uint16_t DbfRecCount(WorkArea*, uint32_t*);
uint16_t DbfRecNo(WorkArea*, Item*);
uint16_t DbfSetFieldExtent(WorkArea*, uint16_t);
uint16_t DbfClose(WorkArea*);
uint16_t DbfCreate(WorkArea*, OpenInfo*);
uint16_t DbfInfo(WorkArea*, uint16_t, Item*);
uint16_t DbfNewArea(WorkArea*);
uint16_t DbfOpen(WorkArea*, OpenInfo*);
uint16_t DbfRelease(WorkArea*);
uint16_t DbfStructSize(WorkArea*, int16_t*);
uint16_t DbfSysName(WorkArea*, char*);
uint16_t DbfPack(WorkArea*);
uint16_t DbfTransfer(WorkArea*, TransferInfo*);
uint16_t DbfTransferRecord(WorkArea*, TransferInfo*);
uint16_t DbfZap(WorkArea*);
uint16_t DbfChildEnd(WorkArea*, Relation*);
uint16_t DbfChildStart(WorkArea*, Relation*);
uint16_t DbfChildSync(WorkArea*, Relation*);
uint16_t DbfForceRelation(WorkArea*);
uint16_t DbfSetFilter(WorkArea*, const FilterInfo*);
uint16_t DbfLock(WorkArea*, LockInfo*);
uint16_t DbfSort(WorkArea*, void*);
uint16_t DbfUnlock(WorkArea*, uint32_t);

}  // namespace xrt
