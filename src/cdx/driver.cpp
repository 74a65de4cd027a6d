// The DBFCDX class record and method table: FXDBF's completed table with
// the navigation, maintenance and order slots of compound indexes.
#include <cstring>

#include "cdx/internal.h"

namespace xrt {

// Builds the DBFCDX method table at compile time and publishes it through a class record that
// answers to GETFUNCTABLE and WEP. GetFuncTable hands kOwn, cdxSuper and the name FXDBF to
// DriverGetFuncTable; slots that MakeTable does not set stay zero in kOwn. The rest of the driver
// reaches FXDBF's own methods through cdxSuper, as CdxOrderInfo does to move the table.
RddMethodTable cdxSuper;

namespace {

uint16_t CdxSysName(WorkArea*, char* buffer) {
  std::strcpy(buffer, "DBFCDX");
  return 0;
}

constexpr RddMethodTable MakeTable() {
  RddMethodTable t{};
  t.GoBottom = CdxGoBottom;
  t.GoTo = CdxGoTo;
  t.GoTop = CdxGoTop;
  t.Seek = CdxSeek;
  t.SkipRaw = CdxSkipRaw;
  t.Flush = CdxFlush;
  t.GoCold = CdxGoCold;
  t.Append = CdxAppend;
  t.GoHot = CdxGoHot;
  t.Close = CdxClose;
  t.Open = CdxOpen;
  t.SysName = CdxSysName;
  t.Pack = CdxPack;
  t.Sort = CdxSort;
  t.Zap = CdxZap;
  t.ForceRelation = CdxForceRelation;
  t.OrderListAdd = CdxOrderListAdd;
  t.OrderListClear = CdxOrderListClear;
  t.OrderListFocus = CdxOrderListFocus;
  t.OrderListRebuild = CdxOrderListRebuild;
  t.OrderCondition = CdxOrderCondition;
  t.OrderCreate = CdxOrderCreate;
  t.OrderDestroy = CdxOrderDestroy;
  t.OrderInfo = CdxOrderInfo;
  return t;
}

constexpr RddMethodTable kOwn = MakeTable();

uint16_t GetFuncTable(uint16_t* count, RddMethodTable* table) {
  return DriverGetFuncTable(count, table, kOwn, cdxSuper, "FXDBF");
}

// Drops the pending conditions and the spare node records before giving up FXDBF, the driver named
// as super in GetFuncTable.
void Wep(void*) {
  ReleasePending();
  ReleaseCachePool();
  (void)ReleaseDriverByName("FXDBF");
}

}  // namespace

const ClassRecord kDbfcdxClass = {
    "\x06" "DBFCDX", DriverConstructor, 2,
    {{"\x0C" "GETFUNCTABLE", reinterpret_cast<void (*)()>(GetFuncTable)},
     {"\x03" "WEP", reinterpret_cast<void (*)()>(Wep)}}};

}  // namespace xrt
