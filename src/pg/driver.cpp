// The PGSQL class record and method table, the connection functions, and
// the registration of the driver with the programs it is linked into.
#include <cstring>

#include "core/registers.h"
#include "core/stack.h"
#include "pg/internal.h"
#include "rtl/extend.h"

namespace xrt::pg {

RddMethodTable pgSuper;

namespace {

constexpr RddMethodTable MakeTable() {
  RddMethodTable t{};
  t.Bof = PgBof;
  t.Eof = PgEof;
  t.Found = PgFound;
  t.GoBottom = PgGoBottom;
  t.GoTo = PgGoTo;
  t.GoToId = PgGoToId;
  t.GoTop = PgGoTop;
  t.Seek = PgSeek;
  t.Skip = PgSkip;
  t.SkipRaw = PgSkipRaw;
  t.AddField = PgAddField;
  t.Append = PgAppend;
  t.DeleteRecord = PgDeleteRecord;
  t.Deleted = PgDeleted;
  t.Flush = PgFlush;
  t.GetValue = PgGetValue;
  t.GetVarLen = PgGetVarLen;
  t.GoCold = PgGoCold;
  t.GoHot = PgGoHot;
  t.PutValue = PgPutValue;
  t.Recall = PgRecall;
  t.RecCount = PgRecCount;
  t.RecNo = PgRecNo;
  t.Close = PgClose;
  t.Create = PgCreate;
  t.Info = PgInfo;
  t.NewArea = PgNewArea;
  t.Open = PgOpen;
  t.Release = PgRelease;
  t.StructSize = PgStructSize;
  t.SysName = PgSysName;
  t.Pack = PgPack;
  t.Zap = PgZap;
  t.ChildEnd = PgChildEnd;
  t.ChildStart = PgChildStart;
  t.ChildSync = PgChildSync;
  t.ForceRelation = PgForceRelation;
  t.SetFilter = PgSetFilter;
  t.Lock = PgLock;
  t.Unlock = PgUnlock;
  t.OrderCondition = PgOrderCondition;
  t.OrderListAdd = PgOrderListAdd;
  t.OrderListClear = PgOrderListClear;
  t.OrderListFocus = PgOrderListFocus;
  t.OrderListRebuild = PgOrderListRebuild;
  t.OrderCreate = PgOrderCreate;
  t.OrderDestroy = PgOrderDestroy;
  t.OrderInfo = PgOrderInfo;
  return t;
}

constexpr RddMethodTable kOwn = MakeTable();

uint16_t GetFuncTable(uint16_t* count, RddMethodTable* table) {
  *count = kSlotCount;
  if (!table) return 0;
  return CompleteTable(table, kOwn, pgSuper, nullptr);
}

int Constructor(uint32_t, uint32_t, uint32_t, uint32_t) { return 1; }
void Wep(void*) {}

const ClassRecord kPgsqlClass = {
    "\x05" "PGSQL", Constructor, 2,
    {{"\x0C" "GETFUNCTABLE", reinterpret_cast<void (*)()>(GetFuncTable)},
     {"\x03" "WEP", reinterpret_cast<void (*)()>(Wep)}}};

// PGCONNECT([text]): sets the program's connection string (a libpq
// connection string or URI; "" the PG* environment variables) and tries it.
// Answers .T. when a connection could be made; a failure is raised (PGSQL
// 21/1001 with the server's message, never the password) and answers .F.
uint16_t PGCONNECT() {
  if (ParamInfo(1) & PT_CHARACTER) SetConnectionText(std::string(ParamString(1), ParamLength(1)));
  std::string message;
  PGconn* c = Connect(message);
  if (c) {
    PQfinish(c);
    SetReturnLogical(true);
    return 0;
  }
  const uint16_t status = Raise(nullptr, kGenOpen, 1001, "cannot connect to the server: " + message, EF_DEFAULT);
  SetReturnLogical(false);
  return status == kUnwind ? kUnwind : 0;
}

// PGCONNECTION(): the program's connection string, passwords replaced by ***.
uint16_t PGCONNECTION() {
  const std::string text = RedactPassword(ConnectionText());
  ReturnString(text.data(), static_cast<uint32_t>(text.size()));
  return 0;
}

constexpr NativeDef kNatives[] = {
    {"PGCONNECT", PGCONNECT},
    {"PGCONNECTION", PGCONNECTION},
};

const bool registered = [] {
  AddDriverExtension(DriverExtension{&kPgsqlClass, "PGSQL", 1, kNatives});
  return true;
}();

}  // namespace

}  // namespace xrt::pg
