// The class records and method tables of DBF and FXDBF.
#include "dbf/internal.h"

namespace xrt {

RddMethodTable dbfSuper;

namespace {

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
  return t;
}

constexpr RddMethodTable kDbfOwn = MakeDbfTable();

uint16_t DbfGetFuncTable(uint16_t* count, RddMethodTable* table) {
  return DriverGetFuncTable(count, table, kDbfOwn, dbfSuper, nullptr);
}

// FXDBF: the FPT memo variant; until its memo slots exist it is DBF under
// its own name.
RddMethodTable fxdbfSuper;

uint16_t FxdbfSysName(WorkArea*, char* buffer) {
  std::strcpy(buffer, "FXDBF");
  return 0;
}

constexpr RddMethodTable MakeFxdbfTable() {
  RddMethodTable t{};
  t.SysName = FxdbfSysName;
  return t;
}

constexpr RddMethodTable kFxdbfOwn = MakeFxdbfTable();

uint16_t FxdbfGetFuncTable(uint16_t* count, RddMethodTable* table) {
  return DriverGetFuncTable(count, table, kFxdbfOwn, fxdbfSuper, "DBF");
}

void FxdbfWep(void*) { (void)ReleaseDriverByName("DBF"); }

}  // namespace

uint16_t DriverGetFuncTable(uint16_t* count, RddMethodTable* table, const RddMethodTable& own,
                            RddMethodTable& super, const char* superName) {
  *count = kSlotCount;
  if (!table) return 0;
  return CompleteTable(table, own, super, superName);
}

int DriverConstructor(uint32_t, uint32_t, uint32_t, uint32_t) { return 1; }

const ClassRecord kDbfClass = {
    "\x03" "DBF", DriverConstructor, 1,
    {{"\x0C" "GETFUNCTABLE", reinterpret_cast<void (*)()>(DbfGetFuncTable)}, {nullptr, nullptr}}};

const ClassRecord kFxdbfClass = {
    "\x05" "FXDBF", DriverConstructor, 2,
    {{"\x0C" "GETFUNCTABLE", reinterpret_cast<void (*)()>(FxdbfGetFuncTable)},
     {"\x03" "WEP", reinterpret_cast<void (*)()>(FxdbfWep)}}};

}  // namespace xrt
