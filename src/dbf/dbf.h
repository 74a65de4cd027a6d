#pragma once
// The DBF family of drivers: DBF tables with DBT memo files (DBF), the FPT
// variant (FXDBF), and the index drivers' classes (DBFNTX, DBFCDX) that
// build on them. Other folders see the class records and the DBF area.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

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
//  4. Appended records of an exclusive area go to the append buffer when
//     they go cold, and reach the file together: before any read of them,
//     any move, header rewrite, commit, lock change, pack, zap or close.
//     The file never holds a header count beyond its records. A shared
//     area writes every record at once.
//  5. The window is filled only when reads run in sequence (the record read
//     is next to lastRead, in either direction); a random read takes just
//     the record, so a seek does not pay for 64 KiB it will not use.
//  6. Random reads go through the block cache: aligned 4 KiB blocks of the
//     file, direct-mapped, only whole blocks. Like the window it holds the
//     file's bytes exactly: every write through this area (records and the
//     header) updates the cached bytes it covers, everything that drops the
//     window drops the cache (a new generation), and a shared table, where
//     other processes write, never has one.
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
  uint32_t lastRead;        // record number read from the file last (0: none)
  uint8_t* blocks;          // block cache for random reads (exclusive use), or null
  uint64_t* blockTags;      // per slot: generation << 32 | (block number + 1)
  uint32_t blockGeneration; // raised to drop every cached block at once
  uint64_t fileSize;        // table file size when opened (bad-input checks)
  char* fileName;           // the name the table was opened under
  uint32_t flex;            // FPT family: FPT memo file, version 0xF5, header rewrites under the timeout lock
  uint32_t blockSize;       // FPT block size of the open memo file
  uint8_t* appendBuffer;    // appended records not yet in the file (exclusive use)
  uint32_t appendFirst;     // record number of the first of them
  uint32_t appendCount;     // records held
  uint16_t tableCodePage;   // the code page the table records when its text is translated; 0: bytes as they are
  class ChangeJournal* journal;  // shared and writable: the rollback journal (journal.h), else null
};

inline DbfArea* Dbf(WorkArea* a) { return reinterpret_cast<DbfArea*>(a); }

// The class records of DBF and FXDBF.
extern const ClassRecord kDbfClass;
extern const ClassRecord kFxdbfClass;

// The pending relation of a child area under a controlling order: the
// child seeks the key the relation's expression gives in the parent, or
// takes the phantom record when the parent is at its end.
[[nodiscard]] uint16_t SeekPendingRelation(WorkArea* a);

// Copies records first ... first + count - 1 as the file holds them into
// out (count * recordLength bytes), after writing the buffered appends: the
// bulk read of an index build. The caller has made the area cold. Answers 0
// or the read error's status.
[[nodiscard]] uint16_t DbfReadRecords(DbfArea* d, uint32_t first, uint32_t count, uint8_t* out);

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

// The changes of a shared table (journal.h): every write of the table, its
// memo file and the area's index files between BeginChange and EndChange is
// one change, undone as a whole when its process dies inside it. Nothing
// for a table used alone or read only. BeginChange answers 0 or the raised
// write error's status; EndChange answers `status`, or the error raised
// when the journal cannot be emptied.
[[nodiscard]] uint16_t BeginChange(DbfArea* d);
[[nodiscard]] uint16_t EndChange(DbfArea* d, uint16_t status);
void TrackFile(DbfArea* d, FileHandle f, const std::string& name);
void UntrackFile(DbfArea* d, FileHandle f);

// Files replaced together (replace.cpp): the staged name of a file
// ("t.dbf" -> "t.xnew.dbf"); CommitReplacement writes the list that makes
// the staged versions of `files` (all in the table's folder) the table's;
// FinishReplacement renames what a complete list names and removes the
// list (true when nothing is left to do; also true when there is no list).
std::string StagedName(const std::string& file);
[[nodiscard]] bool CommitReplacement(const std::string& table, const std::vector<std::string>& files);
bool FinishReplacement(const std::string& table);

// Checks a DBF area against its file: header fields, descriptors against
// the record length, the record count against the file size. Answers true
// when they agree.
[[nodiscard]] bool DbfVerify(DbfArea* d);

// What the file check of a table found out about it, from its bytes.
struct TableFacts {
  struct Field {
    char name[11];
    char type;  // the descriptor's letter
    uint16_t length, decimals;
  };
  uint8_t version = 0;
  uint8_t updated[3] = {};     // last update: year - 1900, month, day
  uint32_t recordCount = 0;    // from the header
  uint16_t headerLength = 0, recordLength = 0;
  uint64_t fileSize = 0;
  std::vector<Field> fields;
  char memoKind = 0;           // 0 none, 'D' DBT, 'F' FPT
  std::string memoPath;        // the memo file looked for ("" none)
  bool memoFound = false;
  uint32_t memoBlockSize = 0, memoNextFree = 0;
  uint64_t memoFileSize = 0;
};

// The outcome of a file check. Problems are damage (each with its place);
// notes are states the drivers handle, such as the bytes of an append that
// did not finish.
struct VerifyReport {
  bool unreadable = false;     // the table cannot be opened or is no table at all
  std::vector<std::string> problems, notes;  // problems: those no sink took
  uint64_t problemCount = 0;
  uint32_t recordsChecked = 0, memosChecked = 0;
};

// Checks the table file at `path` and its memo file without writing to
// either (both are opened for reading, sharing everything): the header
// against the file size, the descriptors, every field's bytes against its
// type, memo references inside the memo file, memo headers and overlapping
// memos. With `records` false only the header, descriptors and memo header
// are read. `progress`, when given, is called now and then with the records
// checked so far. `sink`, when given, receives each problem as it is found
// instead of the report's list (which then stays empty; problemCount counts).
VerifyReport DbfVerifyFiles(const char* path, TableFacts& facts, bool records,
                            void (*progress)(uint64_t done, uint64_t total) = nullptr,
                            void (*sink)(const std::string& problem) = nullptr);

}  // namespace xrt
