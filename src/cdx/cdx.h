#pragma once
// The DBFCDX driver: DBF tables with FPT memos and CDX compound indexes.
#include "rdd/rdd.h"

namespace xrt {

extern const ClassRecord kDbfcdxClass;

}  // namespace xrt
