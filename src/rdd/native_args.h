// What the database natives share: the answer for a slot status, the
// current area or its not-in-use error, and optional parameters.
#pragma once

#include "core/raise.h"
#include "core/registers.h"
#include "rdd/rdd.h"
#include "rtl/extend.h"

namespace xrt {

// A native's answer for a slot status: only an unwinding travels on.
inline uint16_t Done(uint16_t status) { return status == kUnwind ? kUnwind : 0; }

// The current area, or null after raising the not-in-use error.
inline WorkArea* AreaOrError(uint16_t& status) {
  status = 0;
  WorkArea* a = CurrentArea();
  if (!a) status = NotInUseError("DBCMD", 2001);
  return a;
}

// Starts a native that needs a table in use: answers NIL until it says
// otherwise, and returns at once when there is none.
#define WITH_AREA(a)                 \
  ReturnNil();                       \
  uint16_t status = 0;               \
  WorkArea* a = AreaOrError(status); \
  if (!a) return Done(status)

// Parameter n, or null when it was not passed (NIL).
inline const Item* OptionalParam(int n) { return ParamRef(n)->type != TY_NIL ? ParamRef(n) : nullptr; }

}  // namespace xrt
