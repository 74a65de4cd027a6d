// The DBFNTX class record and method table. It inherits every slot of DBF
// except its name; the index slots are added with the NTX format.
#include <cstring>

#include "dbf/dbf.h"
#include "ntx/ntx.h"

namespace xrt {
namespace {

RddMethodTable ntxSuper;

uint16_t NtxSysName(WorkArea*, char* buffer) {
  std::strcpy(buffer, "DBFNTX");
  return 0;
}

constexpr RddMethodTable MakeTable() {
  RddMethodTable t{};
  t.SysName = NtxSysName;
  return t;
}

constexpr RddMethodTable kOwn = MakeTable();

uint16_t GetFuncTable(uint16_t* count, RddMethodTable* table) {
  return DriverGetFuncTable(count, table, kOwn, ntxSuper, "DBF");
}

void Wep(void*) { (void)ReleaseDriverByName("DBF"); }

}  // namespace

const ClassRecord kDbfntxClass = {
    "\x06" "DBFNTX", DriverConstructor, 2,
    {{"\x0C" "GETFUNCTABLE", reinterpret_cast<void (*)()>(GetFuncTable)},
     {"\x03" "WEP", reinterpret_cast<void (*)()>(Wep)}}};

}  // namespace xrt
