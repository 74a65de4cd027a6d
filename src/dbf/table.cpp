// Opening, creating, flushing and closing DBF tables, and the area's
// life-cycle slots.
#include <string>
#include <vector>

#include "dbf/internal.h"
#include "platform/codepage.h"
#include "dbf/journal.h"
#include "rdd/generic.h"
#include "rtl/dates.h"
#include "rtl/extend.h"
#include "core/array.h"
#include "core/memory.h"
#include "core/stack.h"
#include "vm/vm.h"

namespace xrt {

namespace {

// Size of the read window of an unshared table; AllocateBuffers grants one only when at least two
// records fit into it.
constexpr uint32_t kWindowSize = 64 * 1024;
// 32 * 2046 + 34 = 65506 still fits; one field more would give 65538.
constexpr uint32_t kMaxFields = 2046;  // header length stays within 16 bits

// The base name of a file name (no folder, no extension), cut to 58.
std::string BaseName(const char* name) {
  char file[kFilePartSize];
  SplitFileName(name, nullptr, nullptr, file, nullptr);
  std::string s = file;
  if (s.size() > kNameLength) s.resize(kNameLength);
  return s;
}

// The memo file's name: the table's with its extension replaced.
std::string MemoName(const std::string& table, const char* ext) {
  char drive[kDriveSize], dir[kFilePartSize], file[kFilePartSize];
  SplitFileName(table, drive, dir, file, nullptr);
  // Drive and folder are kept, so the result names a file beside the table; ext brings its own
  // dot.
  return std::string(drive) + dir + file + ext;
}

// The copy, with its closing zero, belongs to the area: d->fileName holds it until DbfRelease
// frees it.
char* CopyText(const std::string& s) {
  auto* p = static_cast<char*>(MemAlloc(static_cast<uint32_t>(s.size() + 1)));
  std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// Reads d->shared and d->readOnly, so DbfOpen has to set both before the first file is opened;
// table and memo file then open in the same mode.
uint16_t OpenMode(const DbfArea* d) {
  uint16_t mode = d->readOnly ? 0 : kOpenReadWrite;
  return static_cast<uint16_t>(mode | (d->shared ? kOpenShared : kOpenDenyReadWrite));
}

// Opens the first of the search names that exists; answers the name used.
FileHandle OpenSearching(const char* name, const char* ext, uint16_t mode, std::string& used) {
  std::vector<std::string> names = SearchNames(name, ext, kOpenUseSettings, nullptr);
  used = names.front();
  for (const std::string& candidate : names) {
    const FileHandle f = FileOpen(candidate.c_str(), mode);
    if (f != kNoFile) {
      used = candidate;
      return f;
    }
    const uint16_t code = FileErrorCode();
    // Codes 2 and 3 mean file or path not found and let the search go on. Another code, such as a
    // sharing violation, ends it, so that a later candidate cannot hide the error.
    if (code != 2 && code != 3) break;
  }
  return kNoFile;
}

// Opens a file, raising `genCode`/`subCode` and retrying while the handler
// answers retry. Answers the status of the last raise when it fails.
uint16_t OpenRetrying(DbfArea* d, const char* name, const char* ext, uint16_t subCode, bool create,
                      FileHandle& f, std::string& used) {
  for (uint16_t tries = 1;; ++tries) {
    if (create) {
      // Creating takes the first search name and does not look for an existing file in the other
      // places.
      used = SearchNames(name, ext, kOpenUseSettings, nullptr).front();
      f = FileCreate(used.c_str(), 0);
    } else {
      f = OpenSearching(name, ext, OpenMode(d), used);
    }
    if (f != kNoFile) return 0;
    // Fetched before the raise, because an error handler may do file work of its own and replace
    // the code.
    const uint16_t os = FileErrorCode();
    uint16_t status = DbfRaise(d, create ? kGenCreate : kGenOpen, subCode, EF_RETRY | EF_DEFAULT, os,
                               used.c_str(), tries);
    // Status 1 is the retry answer and goes round again with tries one higher. A 0 becomes
    // kFailed, since the caller would take 0 for an open file.
    if (status != 1) return status ? status : kFailed;
  }
}

// Opens (or creates) the table file of the area under the name it is found
// by; a failure closes the area.
uint16_t OpenTableFile(WorkArea* a, const char* name, uint16_t subCode, bool create) {
  DbfArea* d = Dbf(a);
  std::string used;
  FileHandle f = kNoFile;
  if (uint16_t status = OpenRetrying(d, name, ".dbf", subCode, create, f, used)) {
    (void)a->methods->Close(a);
    return status;
  }
  d->tableFile = f;
  d->fileName = CopyText(used);
  return 0;
}

// The code page a table's text is translated from: the one its language
// byte names when that is not the program's and translation is on; 0 (bytes
// as they are) otherwise, and for a byte that names no code page.
uint16_t TableCodePage(uint8_t languageByte) {
  const uint16_t cp = platform::CodePageOfLanguageByte(languageByte);
  return cp && cp != platform::ProgramCodePage() && platform::TableTranslation() ? cp : 0;
}

uint16_t Corrupt(DbfArea* d, const char* name) { return DbfRaise(d, kGenCorrupt, 1012, 0, 0, name); }

uint16_t AllocateBuffers(DbfArea* d) {
  // Needs the final recordLength, so it runs after the fields are set up. The buffer starts as a
  // blank record, and bufferValid 0 says that it holds no record of the file yet.
  d->recordBuffer = static_cast<uint8_t*>(MemAlloc(d->recordLength));
  std::memset(d->recordBuffer, ' ', d->recordLength);
  d->bufferValid = 0;
  // Other processes may rewrite a shared table at any time, so only an unshared one gets a window.
  // Records of 32768 bytes still qualify, records of 32769 do not.
  if (!d->shared && d->recordLength <= kWindowSize / 2) d->window = static_cast<uint8_t*>(MemAlloc(kWindowSize));
  d->windowLength = 0;
  d->lastRead = 0;
  return 0;
}

// Reads and checks the header and descriptors of an open table file and
// describes its fields. The checks keep every later record and field
// access inside the record and the file.
uint16_t ReadStructure(DbfArea* d) {
  const bool flex = d->flex;
  const char* name = d->fileName;
  uint8_t h[32];
  if (!FileReadAt(d->tableFile, 0, h, 32)) return Corrupt(d, name);
  TableLayout layout{};
  if (!DecodeHeader(h, layout, flex)) return Corrupt(d, name);
  std::memcpy(d->header, h, 32);
  d->tableCodePage = TableCodePage(h[29]);
  const uint64_t size = FileSizeOf(d->tableFile);
  d->fileSize = size;
  if (layout.headerLength < 65 || layout.headerLength > size || layout.recordLength < 2) return Corrupt(d, name);
  const uint32_t areaSize = layout.headerLength - 32u;
  std::vector<uint8_t> area(areaSize);
  if (!FileReadAt(d->tableFile, 32, area.data(), areaSize)) return Corrupt(d, name);
  const uint32_t max = areaSize / 32;
  std::vector<char[11]> names(max ? max : 1);
  std::vector<FieldSpec> specs(max ? max : 1);
  const int n = DecodeDescriptors(area.data(), areaSize, names.data(), specs.data(), max, flex);
  if (n <= 0) return Corrupt(d, name);
  uint32_t sum = 1;
  for (int i = 0; i < n; ++i) sum += specs[static_cast<size_t>(i)].length;
  if (sum != layout.recordLength) return Corrupt(d, name);
  if (uint64_t{layout.headerLength} + uint64_t{layout.recordCount} * layout.recordLength > size)
    return Corrupt(d, name);
  d->headerLength = layout.headerLength;
  d->recordCount = layout.recordCount;
  // Whole records past the header's count were appended by a program that
  // ended before it rewrote the header: they are the table's, in every
  // mode (an exclusive append would otherwise write over them). The header
  // is corrected at the next rewrite.
  const uint64_t whole = (size - layout.headerLength) / layout.recordLength;
  if (whole > layout.recordCount && whole <= 0xFFFFFFFFu) {
    d->recordCount = static_cast<uint32_t>(whole);
    d->headerDirty = 1;
  }
  WorkArea* a = &d->base;
  if (uint16_t status = a->methods->SetFieldExtent(a, static_cast<uint16_t>(n))) return status;
  for (int i = 0; i < n; ++i)
    if (uint16_t status = a->methods->AddField(a, &specs[static_cast<size_t>(i)])) return status;
  // AddField gives D, L and M fields their fixed widths; a file whose
  // descriptors say otherwise does not match its records.
  if (d->recordLength != layout.recordLength) return Corrupt(d, name);
  d->hasMemo = layout.version != 0x03;
  return 0;
}

}  // namespace

uint16_t WriteHeader(DbfArea* d) {
  if (uint16_t status = FlushAppends(d)) return status;  // the count must not run ahead of the file
  uint8_t h[32];
  EncodeHeader(d, h);
  if (!FileWriteAt(d->tableFile, 0, h, 32)) {
    // After a failed write the first bytes of the file are uncertain, so the window, which may
    // cover them, is given up.
    DropWindow(d);
    return DbfRaise(d, kGenWrite, 1011, 0, FileErrorCode());
  }
  CoverWrite(d, 0, h, 32);
  // The copy and the flags change only once the write has worked: after a failure headerDirty is
  // still set, and the next Flush tries again. tableDirty asks for the system flush that follows.
  std::memcpy(d->header, h, 32);
  d->headerDirty = 0;
  d->tableDirty = 1;
  return 0;
}

namespace {

// Ends the file after the last record with the 0x1A mark.
uint16_t WriteEndMark(DbfArea* d) {
  // Counts on the caller having flushed the appends. With a header of 98 bytes and 10 records of
  // 20, the mark goes to offset 298.
  const uint64_t end = uint64_t{d->headerLength} + uint64_t{d->recordCount} * d->recordLength;
  const uint8_t mark = 0x1A;
  // The second write carries no bytes: by the DOS convention this ends the file at the current
  // position, so it must come right after the mark is written.
  if (!FileWriteAt(d->tableFile, end, &mark, 1) || FileWrite(d->tableFile, "", 0) != 0)
    return DbfRaise(d, kGenWrite, 1011, 0, FileErrorCode());
  DropWindow(d);
  d->tableDirty = 1;
  return 0;
}

// The header rewrite of Flush and Close: under the append lock in shared
// mode, with the count taken from the file there. The FPT family waits for
// the lock with the timeout; when the handler gives up, the header is left
// as it is (a recount from the file size corrects the count later).
uint16_t RewriteHeaderInChange(DbfArea* d, bool endMark);

uint16_t RewriteHeader(DbfArea* d, bool endMark) {
  if (uint16_t status = BeginChange(d)) return status;
  return EndChange(d, RewriteHeaderInChange(d, endMark));
}

uint16_t RewriteHeaderInChange(DbfArea* d, bool endMark) {
  if (d->shared) {
    if (!d->flex) {
      TakeAppendLock(d->tableFile);
    } else {
      uint16_t status = 0;
      if (!TakeAppendLockTimeout(d->tableFile, &status)) return status;
    }
    (void)Recount(d);
  }
  uint16_t status = 0;
  if (endMark) status = WriteEndMark(d);
  if (!status) status = WriteHeader(d);
  if (d->shared) ReleaseAppendLock(d->tableFile);
  return status;
}

uint16_t FlushError(DbfArea* d) { return DbfRaise(d, kGenWrite, 1011, 0, FileErrorCode(), d->fileName); }

}  // namespace

uint16_t DbfFlush(WorkArea* a) {
  DbfArea* d = Dbf(a);
  // The order matters: the changed record leaves its buffer, waiting appends reach the file, the
  // header follows with the count, and only then is the system asked to flush. An error ends the
  // chain with the later flags still set, so another Flush can take up the rest.
  if (uint16_t status = a->methods->GoCold(a)) return status;
  if (uint16_t status = FlushAppends(d)) return status;
  // In shared mode the end mark is left out here, as others may go on appending; DbfClose writes
  // it in both modes.
  if (d->headerDirty && !d->readOnly)
    if (uint16_t status = RewriteHeader(d, !d->shared)) return status;
  // A flush the system refuses is a failed write: the records may not be
  // on the disk.
  if (d->tableDirty) {
    if (!FileFlush(d->tableFile)) return FlushError(d);
    d->tableDirty = 0;
  }
  if (d->memoDirty && d->memoFile != kNoFile) {
    if (!FileFlush(d->memoFile)) return FlushError(d);
    d->memoDirty = 0;
  }
  return 0;
}

uint16_t DbfClose(WorkArea* a) {
  DbfArea* d = Dbf(a);
  uint16_t status = a->methods->ClearRelations(a);
  if (d->tableFile != kNoFile) {
    uint16_t s = a->methods->GoCold(a);
    if (!status) status = s;
    s = FlushAppends(d);
    if (!status) status = s;
    (void)a->methods->Unlock(a, 0);
    if (d->headerDirty && !d->readOnly) {
      s = RewriteHeader(d, true);
      if (!status) status = s;
    }
    if (d->tableDirty && !FileFlush(d->tableFile) && !status) status = FlushError(d);
    (void)FileClose(d->tableFile);
    d->tableFile = kNoFile;
    if (d->memoFile != kNoFile) {
      if (d->memoDirty && !FileFlush(d->memoFile) && !status) status = FlushError(d);
      (void)FileClose(d->memoFile);
      d->memoFile = kNoFile;
    }
    d->hot = d->headerDirty = d->tableDirty = d->memoDirty = 0;
  }
  delete d->journal;
  d->journal = nullptr;
  MemFree(d->fieldOffsets);
  d->fieldOffsets = nullptr;
  MemFree(d->recordBuffer);
  d->recordBuffer = nullptr;
  FreeReadCaches(d);
  FreeAppendBuffer(d);
  MemFree(d->lockedRecords);
  d->lockedRecords = nullptr;
  d->lockCount = 0;
  d->bufferValid = 0;
  uint16_t s = FireEvent(d, 2);
  if (!status) status = s;
  s = dbfSuper.Close(a);
  return status ? status : s;
}

uint16_t DbfOpen(WorkArea* a, OpenInfo* info) {
  DbfArea* d = Dbf(a);
  const std::string alias = info->alias ? std::string(info->alias) : BaseName(info->fileName);
  OpenInfo bind = *info;
  bind.alias = alias.c_str();
  d->shared = info->shared;
  d->readOnly = info->readOnly;
  uint16_t status = OpenTableFile(a, info->fileName, 1001, false);
  if (status) return status;
  std::string used = d->fileName;
  // A pack or rebuild that was killed while renaming its new files: the
  // renames are finished before the table is read; so is a change whose
  // writer died (its journal is rolled back when no live writer holds it).
  if (JournalHasEntries(used)) {
    (void)FileClose(d->tableFile);
    d->tableFile = kNoFile;
    MemFree(d->fileName);
    d->fileName = nullptr;
    const FileHandle lock = platform::FileOpen(used.c_str(), false);
    if (lock != kNoFile) {
      ChangeJournal(used, lock).RecoverIfHot();
      (void)platform::FileClose(lock);
    }
    if ((status = OpenTableFile(a, used.c_str(), 1001, false))) return status;
    used = d->fileName;
  }
  if (platform::FileExists((used + ".xnew").c_str())) {
    (void)FileClose(d->tableFile);
    d->tableFile = kNoFile;
    MemFree(d->fileName);
    d->fileName = nullptr;
    (void)FinishReplacement(used);
    if ((status = OpenTableFile(a, used.c_str(), 1001, false))) return status;
    used = d->fileName;
  }
  status = ReadStructure(d);
  std::string memoName;
  if (!status && d->hasMemo) {
    std::string memoUsed;
    FileHandle m = kNoFile;
    const char* ext = d->flex ? ".fpt" : ".dbt";
    const std::string memo = MemoName(used, ext);
    status = OpenRetrying(d, memo.c_str(), ext, 1002, false, m, memoUsed);
    d->memoFile = m;
    if (!status && d->flex && !FptReadHeader(d)) status = Corrupt(d, memoUsed.c_str());
    if (!status) memoName = memoUsed;
  }
  if (!status && d->shared && !d->readOnly) {
    d->journal = new ChangeJournal(used, d->tableFile);
    d->journal->Track(d->tableFile, used);
    if (d->memoFile != kNoFile) d->journal->Track(d->memoFile, memoName);
  }
  if (!status) status = dbfSuper.Open(a, &bind);
  if (status) {
    (void)a->methods->Close(a);
    return status;
  }
  (void)AllocateBuffers(d);
  for (int i = 0; i < 8; ++i) {
    d->events[i] = areas.pendingEvents[i];
    areas.pendingEvents[i] = nullptr;
  }
  if ((status = FireEvent(d, 1))) return status;
  return a->methods->GoTop(a);
}

uint16_t DbfCreate(WorkArea* a, OpenInfo* info) {
  DbfArea* d = Dbf(a);
  const std::string alias = info->alias ? std::string(info->alias) : BaseName(info->fileName);
  OpenInfo bind = *info;
  bind.alias = alias.c_str();
  if (uint16_t status = dbfSuper.Create(a, &bind)) return status;
  const uint16_t n = a->fieldCount;
  bool valid = n > 0 && n <= kMaxFields;
  uint32_t length = 1;
  d->hasMemo = 0;
  for (uint16_t i = 0; valid && i < n; ++i) {
    if (!d->flex) a->fields[i].typeLetter = 0;  // F is an N field in a DBF table
    const FieldDef& f = a->fields[i];
    switch (f.type) {
      case TY_STRING: valid = f.length >= 1; break;
      case TY_DOUBLE:
      case TY_INTEGER: valid = f.length >= 1 && f.length <= 255 && (f.decimals == 0 || f.decimals < f.length); break;
      case TY_MEMO: d->hasMemo = 1; break;
      case TY_LOGICAL:
      case TY_DATE: break;
      default: valid = false; break;
    }
    length += f.length;
  }
  if (!valid || length > 0xFFFF) {
    ErrorInfo e;
    e.genCode = 1;
    e.subCode = 1014;
    e.operation = "DBCREATE";
    if (n > kMaxFields) e.description = "more than 2046 fields (the header holds at most 65535 bytes)";
    else if (valid) e.description = "a record longer than 65535 bytes";
    uint16_t status = AreaError(a, e);
    (void)a->methods->Close(a);
    return status ? status : kFailed;
  }
  d->recordLength = length;
  d->headerLength = 32u * n + 34u;
  d->recordCount = 0;
  uint16_t status = OpenTableFile(a, info->fileName, 1004, true);
  if (status) return status;
  const std::string used = d->fileName;
  std::vector<uint8_t> head(d->headerLength + 1u, 0);
  d->header[29] = platform::LanguageByteOf(platform::ProgramCodePage());  // the code page its text is in
  d->tableCodePage = 0;
  EncodeHeader(d, head.data());
  for (uint16_t i = 0; i < n; ++i) EncodeDescriptor(head.data() + 32 + 32u * i, a->fields[i]);
  head[32u * n + 32] = 0x0D;
  head[32u * n + 33] = 0x00;
  head[32u * n + 34] = 0x1A;
  if (!FileWriteAt(d->tableFile, 0, head.data(), static_cast<uint32_t>(head.size()))) {
    status = DbfRaise(d, kGenWrite, 1011, 0, FileErrorCode());
    (void)a->methods->Close(a);
    (void)FileDelete(used.c_str());
    return status;
  }
  std::memcpy(d->header, head.data(), 32);
  d->tableDirty = 1;
  if (d->hasMemo) {
    const std::string memo = MemoName(used, d->flex ? ".fpt" : ".dbt");
    FileHandle m = FileCreate(memo.c_str(), 0);
    if (m == kNoFile || !(d->flex ? FptCreateHeader(d, m) : MemoWriteHeader(m))) {
      if (m != kNoFile) (void)FileClose(m);
      status = DbfRaise(d, kGenCreate, 1005, EF_DEFAULT, FileErrorCode(), memo.c_str());
      if (status == kUnwind) return status;
    } else {
      d->memoFile = m;
    }
  }
  (void)AllocateBuffers(d);
  return a->methods->GoTop(a);
}

uint16_t DbfNewArea(WorkArea* a) {
  DbfArea* d = Dbf(a);
  if (uint16_t status = dbfSuper.NewArea(a)) return status;
  d->tableFile = d->memoFile = kNoFile;
  d->recordLength = 1;
  d->journal = nullptr;
  return 0;
}

uint16_t DbfRelease(WorkArea* a) {
  DbfArea* d = Dbf(a);
  MemFree(d->fieldOffsets);
  d->fieldOffsets = nullptr;
  MemFree(d->recordBuffer);
  d->recordBuffer = nullptr;
  FreeReadCaches(d);
  FreeAppendBuffer(d);
  MemFree(d->fileName);
  d->fileName = nullptr;
  // The area has owned these items since DbfOpen took them over.
  for (Item*& e : d->events) ReleaseHeld(e);
  return dbfSuper.Release(a);
}

uint16_t DbfStructSize(WorkArea*, int16_t* out) {
  *out = static_cast<int16_t>(sizeof(DbfArea));
  return 0;
}

uint16_t DbfSetFieldExtent(WorkArea* a, uint16_t n) {
  DbfArea* d = Dbf(a);
  if (uint16_t status = dbfSuper.SetFieldExtent(a, n)) return status;
  // A new extent starts the layout afresh: old offsets go, and recordLength returns to 1, the
  // deletion flag.
  MemFree(d->fieldOffsets);
  d->fieldOffsets = n ? static_cast<uint16_t*>(MemAllocZero(n * 2u)) : nullptr;
  d->recordLength = 1;
  return 0;
}

uint16_t DbfAddField(WorkArea* a, const FieldSpec* spec) {
  DbfArea* d = Dbf(a);
  // Keeps the write to fieldOffsets inside the array; a surplus field is passed over with status
  // 0.
  if (a->fieldCount >= a->fieldCapacity) return 0;
  FieldSpec s = *spec;
  if (s.type == TY_DATE) s.length = 8;
  else if (s.type == TY_LOGICAL) s.length = 1;
  else if (s.type == TY_MEMO) s.length = 10;
  // The offset is the record length so far: a text field of 10, a date and a logical start at 1,
  // 11 and 19 and make a record of 20.
  d->fieldOffsets[a->fieldCount] = static_cast<uint16_t>(d->recordLength);
  d->recordLength += s.length;
  return dbfSuper.AddField(a, &s);
}

uint16_t DbfSysName(WorkArea*, char* buffer) {
  std::strcpy(buffer, "DBF");
  return 0;
}

uint16_t DbfInfo(WorkArea* a, uint16_t code, Item* out) {
  DbfArea* d = Dbf(a);
  *out = Item{};
  auto logical = [&](uint32_t v) {
    out->type = TY_LOGICAL;
    out->v.i = v ? 1 : 0;
  };
  auto integer = [&](int32_t v) {
    out->type = TY_INTEGER;
    out->width = 10;
    out->v.i = v;
  };
  switch (code) {
    case DBI_TableExt: MakeString(*out, ".dbf", 4); return 0;
    case DBI_DriverVersion: MakeString(*out, "3.19", 4); return 0;
    case DBI_MemoExt: MakeString(*out, ".dbt", 4); return 0;
    case DBI_MemoBlockSize: integer(512); return 0;
    default: break;
  }
  if (!a) return 1;
  switch (code) {
    case DBI_CanTransfer:
    case DBI_CanPutRecord: logical(Dbf(a)->tableCodePage == 0); return 0;  // recoded text goes field by field
    case DBI_HeaderLength: integer(static_cast<int32_t>(d->headerLength)); return 0;
    case DBI_LastUpdate:
      out->type = TY_DATE;
      out->v.i = DayNumber(d->header[3], d->header[2], 1900 + d->header[1]);
      return 0;
    case DBI_RecordLength: integer(static_cast<int32_t>(d->recordLength)); return 0;
    case DBI_LockList: {
      NewArray(d->lockCount);
      *out = ReturnSlot();
      for (uint16_t i = 0; i < d->lockCount; ++i) {
        Item* e = ArrayAt(*out, i + 1u);
        *e = Item{};
        e->type = TY_INTEGER;
        e->width = 10;
        e->v.i = static_cast<int32_t>(d->lockedRecords[i]);
      }
      return 0;
    }
    case DBI_FullName:
      if (d->fileName) MakeString(*out, d->fileName, static_cast<uint32_t>(std::strlen(d->fileName)));
      return 0;
    case DBI_FileLocked: logical(d->fileLocked); return 0;
    case DBI_TableHandle: integer(d->tableFile); return 0;
    case DBI_MemoHandle: integer(d->memoFile); return 0;
    case DBI_LockCount: integer(d->lockCount); return 0;
    case DBI_BufferValid: logical(d->bufferValid); return 0;
    case DBI_Shared: logical(d->shared); return 0;
    default: return dbfSuper.Info(a, code, out);
  }
}

}  // namespace xrt
