// The class records and method tables of DBF and FXDBF.
#include "dbf/internal.h"
#include "core/stack.h"

namespace xrt {

RddMethodTable dbfSuper;

namespace {

// Slots not assigned here stay empty in the value-initialized table; DriverGetFuncTable passes the
// result to CompleteTable as the driver's own methods.
constexpr RddMethodTable MakeDbfTable() {
  RddMethodTable t{};
  t.Bof = DbfBof;
  t.Eof = DbfEof;
  t.Found = DbfFound;
  t.GoBottom = DbfGoBottom;
  t.GoTo = DbfGoTo;
  t.GoToId = DbfGoToId;
  t.GoTop = DbfGoTop;
  t.Skip = DbfSkip;
  t.SkipRaw = DbfSkipRaw;
  t.AddField = DbfAddField;
  t.Append = DbfAppend;
  t.DeleteRecord = DbfDeleteRecord;
  t.Deleted = DbfDeleted;
  t.Flush = DbfFlush;
  t.GetRecord = DbfGetRecord;
  t.GetValue = DbfGetValue;
  t.GetVarLen = DbfGetVarLen;
  t.GoCold = DbfGoCold;
  t.GoHot = DbfGoHot;
  t.PutRecord = DbfPutRecord;
  t.PutValue = DbfPutValue;
  t.Recall = DbfRecall;
  t.RecCount = DbfRecCount;
  t.RecNo = DbfRecNo;
  t.SetFieldExtent = DbfSetFieldExtent;
  t.Close = DbfClose;
  t.Create = DbfCreate;
  t.Info = DbfInfo;
  t.NewArea = DbfNewArea;
  t.Open = DbfOpen;
  t.Release = DbfRelease;
  t.StructSize = DbfStructSize;
  t.SysName = DbfSysName;
  t.Pack = DbfPack;
  t.Transfer = DbfTransfer;
  t.TransferRecord = DbfTransferRecord;
  t.Zap = DbfZap;
  t.ChildEnd = DbfChildEnd;
  t.ChildStart = DbfChildStart;
  t.ChildSync = DbfChildSync;
  t.ForceRelation = DbfForceRelation;
  t.SetFilter = DbfSetFilter;
  t.Lock = DbfLock;
  t.Unlock = DbfUnlock;
  t.Sort = DbfSort;
  return t;
}

constexpr RddMethodTable kDbfOwn = MakeDbfTable();

uint16_t DbfGetFuncTable(uint16_t* count, RddMethodTable* table) {
  return DriverGetFuncTable(count, table, kDbfOwn, dbfSuper, nullptr);
}

// FXDBF: DBF with FPT memo files, version byte 0xF5 and F fields. The
// table code is DBF's; the area's flex flag, set before opening or creating,
// selects the FPT memo code, the version rule and the timeout lock.
RddMethodTable fxdbfSuper;

uint16_t FxdbfSysName(WorkArea*, char* buffer) {
  std::strcpy(buffer, "FXDBF");
  return 0;
}

uint16_t FxdbfOpen(WorkArea* a, OpenInfo* info) {
  // The flag must be in place before the inherited method runs, because that code reads it. It
  // stays set when the open fails, and the result code is passed on unchanged.
  Dbf(a)->flex = 1;
  return fxdbfSuper.Open(a, info);
}

uint16_t FxdbfCreate(WorkArea* a, OpenInfo* info) {
  Dbf(a)->flex = 1;
  return fxdbfSuper.Create(a, info);
}

// Answers the memo extension and block size itself and forwards other codes to the parent. The
// Item is reset first in every case, so nothing the caller left in it reaches the parent.
uint16_t FxdbfInfo(WorkArea* a, uint16_t code, Item* out) {
  *out = Item{};
  switch (code) {
    case DBI_MemoExt: MakeString(*out, ".fpt", 4); return 0;
    case DBI_MemoBlockSize:
      out->type = TY_INTEGER;
      out->width = 10;
      out->v.i = 64;
      return 0;
    default: return fxdbfSuper.Info(a, code, out);
  }
}

constexpr RddMethodTable MakeFxdbfTable() {
  RddMethodTable t{};
  t.SysName = FxdbfSysName;
  t.Open = FxdbfOpen;
  t.Create = FxdbfCreate;
  t.Info = FxdbfInfo;
  return t;
}

constexpr RddMethodTable kFxdbfOwn = MakeFxdbfTable();

uint16_t FxdbfGetFuncTable(uint16_t* count, RddMethodTable* table) {
  return DriverGetFuncTable(count, table, kFxdbfOwn, fxdbfSuper, "DBF");
}

// Gives up the DBF driver that FxdbfGetFuncTable names as the parent; the result is dropped
// because this entry returns nothing.
void FxdbfWep(void*) { (void)ReleaseDriverByName("DBF"); }

}  // namespace

// A null table is a size query: the slot count is stored and 0 returned, with neither table
// touched. Otherwise the count is stored as well and the result is CompleteTable's.
uint16_t DriverGetFuncTable(uint16_t* count, RddMethodTable* table, const RddMethodTable& own,
                            RddMethodTable& super, const char* superName) {
  *count = kSlotCount;
  if (!table) return 0;
  return CompleteTable(table, own, super, superName);
}

int DriverConstructor(uint32_t, uint32_t, uint32_t, uint32_t) { return 1; }

// Names carry a leading length byte, 3 for DBF and 12 (0x0C) for GETFUNCTABLE. The literal is
// split after the byte because D, B and F are hex digits and would otherwise be read as part of
// the escape. The methods are stored under a generic function type, so a caller must cast them
// back to their real signature.
const ClassRecord kDbfClass = {
    "\x03" "DBF", DriverConstructor, 1,
    {{"\x0C" "GETFUNCTABLE", reinterpret_cast<void (*)()>(DbfGetFuncTable)}, {nullptr, nullptr}}};

const ClassRecord kFxdbfClass = {
    "\x05" "FXDBF", DriverConstructor, 2,
    {{"\x0C" "GETFUNCTABLE", reinterpret_cast<void (*)()>(FxdbfGetFuncTable)},
     {"\x03" "WEP", reinterpret_cast<void (*)()>(FxdbfWep)}}};

}  // namespace xrt
