// The DBFCDX class record and method table. It inherits every slot of FXDBF
// except its name; the index slots are added with the CDX format.
#include <cstring>

#include "dbf/dbf.h"
#include "cdx/cdx.h"

namespace xrt {
namespace {

RddMethodTable cdxSuper;

uint16_t CdxSysName(WorkArea*, char* buffer) {
  std::strcpy(buffer, "DBFCDX");
  return 0;
}

constexpr RddMethodTable MakeTable() {
  RddMethodTable t{};
  t.SysName = CdxSysName;
  return t;
}

constexpr RddMethodTable kOwn = MakeTable();

uint16_t GetFuncTable(uint16_t* count, RddMethodTable* table) {
  return DriverGetFuncTable(count, table, kOwn, cdxSuper, "FXDBF");
}

void Wep(void*) { (void)ReleaseDriverByName("FXDBF"); }

}  // namespace

const ClassRecord kDbfcdxClass = {
    "\x06" "DBFCDX", DriverConstructor, 2,
    {{"\x0C" "GETFUNCTABLE", reinterpret_cast<void (*)()>(GetFuncTable)},
     {"\x03" "WEP", reinterpret_cast<void (*)()>(Wep)}}};

}  // namespace xrt
