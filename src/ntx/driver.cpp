// The DBFNTX class record and method table: DBF with the navigation, key
// maintenance and order slots of NTX indexes.
#include "ntx/internal.h"

namespace xrt {

// Saved parent table: it goes to DriverGetFuncTable with kOwn and the "DBF" name.
RddMethodTable ntxSuper;

namespace {

uint16_t NtxSysName(WorkArea*, char* buffer) {
  std::strcpy(buffer, "DBFNTX");
  return 0;
}

// Value initialisation leaves each slot not assigned below null, so kOwn tells the slots this
// driver supplies from the rest.
constexpr RddMethodTable MakeTable() {
  RddMethodTable t{};
  t.GoBottom = NtxGoBottom;
  t.GoTo = NtxGoTo;
  t.GoToId = NtxGoToId;
  t.GoTop = NtxGoTop;
  t.Seek = NtxSeek;
  t.SkipRaw = NtxSkipRaw;
  t.Flush = NtxFlush;
  t.GoCold = NtxGoCold;
  t.Append = NtxAppend;
  t.GoHot = NtxGoHot;
  t.Close = NtxClose;
  t.NewArea = NtxNewArea;
  t.SysName = NtxSysName;
  t.Pack = NtxPack;
  t.Zap = NtxZap;
  t.Sort = NtxSort;
  t.ForceRelation = NtxForceRelation;
  t.OrderListAdd = NtxOrderListAdd;
  t.OrderListClear = NtxOrderListClear;
  t.OrderListFocus = NtxOrderListFocus;
  t.OrderListRebuild = NtxOrderListRebuild;
  t.OrderCondition = NtxOrderCondition;
  t.OrderCreate = NtxOrderCreate;
  t.OrderInfo = NtxOrderInfo;
  return t;
}

constexpr RddMethodTable kOwn = MakeTable();

uint16_t GetFuncTable(uint16_t* count, RddMethodTable* table) {
  return DriverGetFuncTable(count, table, kOwn, ntxSuper, "DBF");
}

// Releases by the same name that GetFuncTable passes as parent; the two strings must stay equal.
void Wep(void*) { (void)ReleaseDriverByName("DBF"); }

}  // namespace

// Names carry a length byte, so "\x06" precedes six letters. The literals are split because D, B
// and F are hex digits and would otherwise be read into the escape.
const ClassRecord kDbfntxClass = {
    "\x06" "DBFNTX", DriverConstructor, 2,
    {{"\x0C" "GETFUNCTABLE", reinterpret_cast<void (*)()>(GetFuncTable)},
     {"\x03" "WEP", reinterpret_cast<void (*)()>(Wep)}}};

}  // namespace xrt
