/*
 * Creates, grows, reads and writes arrays. An array Item refers to a GcRecord, which holds the
 * count, the capacity and a separate block of elements, so Items sharing a record see the same
 * changes.
 */
#include "vm/array.h"

#include "vm/memory.h"
#include "vm/stack.h"

namespace xrt {

void NewArray(uint32_t n) {
  GcRecord* r = NewGcObject(GC_ARRAY);
  auto* e = static_cast<Item*>(MemAllocZero((n + 64) * sizeof(Item)));
  r->count = n;
  r->capacity = n + 64;
  r->data = RefOf(e);
  Item& out = ReturnSlot();
  out.type = TY_ARRAY;
  out.width = out.decimals = 0;
  out.v.a.ref = RefOf(r);
  out.v.a.selfView = 0;
  out.v.a.pad = 0;
  out.v.a.classView = 0;
}

void ArrayGrow(const Item& array, uint32_t d) {
  GcRecord* r = array.Record();
  uint32_t count = r->count + d;
  if (count > r->capacity) {
    // Growing 10 elements of capacity 74 by 70 needs 80, so the new capacity is 80 + 74 + 64 =
    // 218.
    uint32_t capacity = count + r->capacity + 64;
    r->data = RefOf(MemRealloc(r->Elements(), capacity * sizeof(Item)));
    r->capacity = capacity;
  }
  // Fetched after the reallocation, which may have moved the block.
  Item* e = r->Elements();
  for (uint32_t i = r->count; i < count; ++i) e[i].type = TY_NIL;
  r->count = count;
}

bool ArrayGet(const Item& array, uint32_t i, Item& out) {
  GcRecord* r = array.Record();
  if (i == 0 || i > r->count) return false;
  out = r->Elements()[i - 1];
  return true;
}

bool ArraySet(const Item& array, uint32_t i, const Item& value) {
  GcRecord* r = array.Record();
  if (i == 0 || i > r->count) return false;
  Item& e = r->Elements()[i - 1];
  e = value;
  if (e.type == TY_MEMO) e.type = TY_STRING;
  return true;
}

}  // namespace xrt
