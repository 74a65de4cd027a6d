#pragma once
// The DBFNTX driver: DBF tables with DBT memos and NTX index files.
#include "rdd/rdd.h"

namespace xrt {

extern const ClassRecord kDbfntxClass;

}  // namespace xrt
