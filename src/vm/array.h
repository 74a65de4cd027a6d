#pragma once
// Arrays: kind-3 objects with a count, a capacity and a vector of Items.
// A new array of n elements has capacity n + 64; growing past the capacity
// makes it the new count + the old capacity + 64.
#include <cstdint>

#include "vm/gc.h"
#include "vm/item.h"

namespace xrt {

// A new array of n NILs in the return slot.
void NewArray(uint32_t n);
// Grows by d NIL elements (never fails).
void ArrayGrow(const Item& array, uint32_t d);
// 1-based access; index 0 or above the count fails and changes nothing.
[[nodiscard]] bool ArrayGet(const Item& array, uint32_t i, Item& out);
// Stores a memo as a plain string.
[[nodiscard]] bool ArraySet(const Item& array, uint32_t i, const Item& value);
inline uint32_t ArrayLength(const Item& array) { return array.Record()->count; }
inline Item* ArrayAt(const Item& array, uint32_t i) { return array.Record()->Elements() + (i - 1); }

}  // namespace xrt
