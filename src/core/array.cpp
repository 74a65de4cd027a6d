#include "core/array.h"

#include <vector>

#include "core/fatal.h"
#include "core/memory.h"
#include "core/stack.h"

namespace xrt {
namespace {

// The refusal of an impossible size: the same end as an exhausted heap.
[[noreturn]] void TooLarge() { FatalError(5304); }

}  // namespace

void NewArray(uint32_t n) {
  if (n > kArrayMaxCount) TooLarge();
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

void NewNestedArray(std::span<const uint32_t> dims) {
  if (dims.empty()) {
    NewArray(0);
    return;
  }
  // Depth first, without native recursion: the arrays being filled stay on
  // the stack (so the collector sees them), next[level] is the element of
  // the array at that level that gets the next inner array.
  const size_t last = dims.size() - 1;
  std::vector<uint32_t> next(dims.size(), 1);
  NewArray(dims[0]);
  PushItem(ReturnSlot());
  size_t level = 0;
  for (;;) {
    if (level < last && next[level] <= dims[level]) {
      ++level;
      next[level] = 1;
      NewArray(dims[level]);
      PushItem(ReturnSlot());
      continue;
    }
    Item done = *stack.top;
    Pop();
    if (level == 0) {
      ReturnSlot() = done;
      return;
    }
    --level;
    *ArrayAt(*stack.top, next[level]++) = done;
  }
}

uint32_t DimensionOf(const Item& item) {
  int32_t n = IntOf(item);
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

void ArrayGrow(const Item& array, uint32_t d) {
  GcRecord* r = array.Record();
  uint64_t count = uint64_t{r->count} + d;
  if (count > kArrayMaxCount) TooLarge();
  if (count > r->capacity) {
    uint64_t capacity = count + r->capacity + 64;
    if (capacity > kArrayMaxCount + 64) capacity = kArrayMaxCount + 64;
    r->data = RefOf(MemRealloc(r->Elements(), static_cast<uint32_t>(capacity * sizeof(Item))));
    r->capacity = static_cast<uint32_t>(capacity);
  }
  Item* e = r->Elements();
  for (uint32_t i = r->count; i < count; ++i) e[i].type = TY_NIL;
  r->count = static_cast<uint32_t>(count);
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
  StoreElement(r->Elements()[i - 1], value);
  return true;
}

}  // namespace xrt
