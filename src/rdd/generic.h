#pragma once
// The generic methods of the default table (one per slot marked G in
// slots.def) and the unsupported method. Private to the framework.
#include "rdd/rdd.h"

namespace xrt {

#define RDD_DECL_G(name, ...) uint16_t Generic##name(WorkArea* __VA_OPT__(, ) __VA_ARGS__);
#define RDD_DECL_U(name, ...)
#define RDD_SLOT(n, name, def, ...) RDD_DECL_##def(name __VA_OPT__(, ) __VA_ARGS__)
#include "rdd/slots.def"
#undef RDD_SLOT
#undef RDD_DECL_G
#undef RDD_DECL_U

// The Skip slot when no record can be hidden (no filter, SET DELETED off),
// for drivers whose SkipRaw moves n records at once: one SkipRaw; a move
// before the first record stands on the first with BOF set.
uint16_t SkipUnhidden(WorkArea* a, int32_t n);

// Raises genCode 30 through the area's Error slot.
uint16_t UnsupportedOperation(WorkArea* a);
template <typename... A>
uint16_t Unsupported(WorkArea* a, A...) {
  return UnsupportedOperation(a);
}

// Parameter n of the running native, references followed, not held (the
// frame keeps it); a NIL for a missing one.
const Item* ParamRef(int n);
inline bool IsBlockParam(int n) { return ParamRef(n)->type == TY_BLOCK; }

// Evaluates a block with no arguments; the result is in the return slot.
[[nodiscard]] uint16_t EvalNoArgs(const Item& block);

}  // namespace xrt
