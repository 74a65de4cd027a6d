// The memvar table. PUBLIC, PRIVATE and PARAMETERS fill it; until a memvar
// exists no memvar reference can be made, and a lookup answers NIL.
#include "vm/stack.h"

namespace xrt {

Item* MemvarSlot(uint16_t) {
  static Item nil;
  nil.type = TY_NIL;
  return &nil;
}

}  // namespace xrt
